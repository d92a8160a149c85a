// Reading the document through the file window. The byte path is a decrement, a test and a
// load; the host is called only when the window is used up or moved outside itself.
#pragma once

#include <cstdint>

#include "filter/interface/instance.h"
#include "filter/storage/arith.h"

namespace jw {

// Moves the window to file position p, reusing it when p lies inside. Returns -1 when it had
// to call the host's Seek and that failed, else 0.
std::int32_t SetFilePosition(FilterInstance& in, std::int32_t p);
// Refills the used-up window from the stream; the next byte or -1.
int FillFileBuffer(FilterInstance& in);
// Moves relative to the current position (mode 1), to the position `offset` bytes from the end
// (mode 2) or to an absolute position (any other mode). 0, or -1 when the host failed.
std::int32_t SeekFile(FilterInstance& in, std::int32_t offset, std::uint16_t mode);

inline int FileGetByte(FilterInstance& in) {
  FileBuffer& fb = in.fileBuffer;
  if (--fb.bytesLeft >= 0) return *fb.cursor++;
  return FillFileBuffer(in);
}

inline void FileUngetByte(FilterInstance& in) {
  ++in.fileBuffer.bytesLeft;
  --in.fileBuffer.cursor;
}

// Combines byte reads little-endian; a byte that could not be read (-1) reads as 0xFF in its
// place and, since -1 has all bits set, also in every byte above it.
inline std::uint16_t CombineWord(int b0, int b1) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(b1) << 8) |
                                    (static_cast<std::uint32_t>(b0) & 0xFFu));
}
inline std::uint32_t CombineLong(int b0, int b1, int b2, int b3) {
  std::uint32_t v = static_cast<std::uint32_t>(b3);
  v = (v << 8) | static_cast<std::uint32_t>(b2);
  v = (v << 8) | static_cast<std::uint32_t>(b1);
  v = (v << 8) | static_cast<std::uint32_t>(b0);
  return v;
}

inline std::uint16_t FileGetWord(FilterInstance& in) {
  const int b0 = FileGetByte(in);
  const int b1 = FileGetByte(in);
  return CombineWord(b0, b1);
}

inline std::uint32_t FileGetLong(FilterInstance& in) {
  const int b0 = FileGetByte(in);
  const int b1 = FileGetByte(in);
  const int b2 = FileGetByte(in);
  const int b3 = FileGetByte(in);
  return CombineLong(b0, b1, b2, b3);
}

inline std::int32_t CurrentFilePosition(const FilterInstance& in) {
  const FileBuffer& fb = in.fileBuffer;
  return Wrap32(static_cast<std::int64_t>(fb.windowPosition) + fb.bytesValid - fb.bytesLeft);
}

}  // namespace jw
