// The 512-byte window over the host stream, through which every byte of the document is read.
#pragma once

#include <jwfilter/host_abi.h>

#include <cstdint>

#include "filter/storage/host_visible_layout.h"

namespace jw {

inline constexpr std::uint16_t kFileWindowSize = 512;

struct FileBuffer {
  // Window bytes after the cursor not yet taken; decremented before it is tested, so a value
  // below zero means the window is used up. Held at -1 while the window is empty after a failed
  // fill, so it never leaves its range however many requests fail.
  std::int16_t bytesLeft;
  std::uint16_t bytesValid;     // bytes the last fill delivered, 0 to 512
  std::int32_t windowPosition;  // file position of data[0]
  std::uint8_t data[kFileWindowSize];
  std::uint8_t* cursor;  // next byte to take, data + (bytesValid - bytesLeft)
};
static_assert(!kHostVisibleLayout || sizeof(FileBuffer) == 528);

// The window together with the stream it reads from: all that reading a byte of the document
// needs, and all that the block readers and the open are given of the filter's state.
struct FileWindow {
  FileBuffer buffer;
  HostStream* stream;  // stored afresh by open, read and seek
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  std::int64_t workLeft;  // see work_budget.h
#endif
};

}  // namespace jw
