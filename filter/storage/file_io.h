// Reading the document through the file window. The byte path is a decrement, a test and a
// load; the host is called only when the window is used up or moved outside itself.
#pragma once

#include <cstdint>

#include "filter/storage/arith.h"
#include "filter/storage/file_buffer.h"
#include "filter/storage/work_budget.h"

namespace jw {

// Empties the window and points it at `stream`, so that the first read fills it from offset 0.
inline void AttachFileWindow(FileWindow& w, HostStream* stream) {
  w.stream = stream;
  ResetWorkBudget(w);
  w.buffer.bytesLeft = 0;
  w.buffer.bytesValid = 0;
  w.buffer.windowPosition = 0;
  w.buffer.cursor = w.buffer.data;
}

// Moves the window to file position p, reusing it when p lies inside. Returns -1 when it had
// to call the host's Seek and that failed, else 0.
std::int32_t SetFilePosition(FileWindow& w, std::int32_t p);
// Refills the used-up window from the stream; the next byte or -1.
int FillFileBuffer(FileWindow& w);
// Moves relative to the current position (mode 1), to the position `offset` bytes from the end
// (mode 2) or to an absolute position (any other mode). 0, or -1 when the host failed.
std::int32_t SeekFile(FileWindow& w, std::int32_t offset, std::uint16_t mode);

inline int FileGetByte(FileWindow& w) {
  FileBuffer& fb = w.buffer;
  if (--fb.bytesLeft >= 0) return *fb.cursor++;
  return FillFileBuffer(w);
}

inline void FileUngetByte(FileWindow& w) {
  ++w.buffer.bytesLeft;
  --w.buffer.cursor;
}

inline void SkipFileBytes(FileWindow& w, int count) {
  for (int i = 0; i < count; ++i) FileGetByte(w);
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

inline std::uint16_t FileGetWord(FileWindow& w) {
  const int b0 = FileGetByte(w);
  const int b1 = FileGetByte(w);
  return CombineWord(b0, b1);
}

inline std::uint32_t FileGetLong(FileWindow& w) {
  const int b0 = FileGetByte(w);
  const int b1 = FileGetByte(w);
  const int b2 = FileGetByte(w);
  const int b3 = FileGetByte(w);
  return CombineLong(b0, b1, b2, b3);
}

// True when the window's last fill found no bytes: a read has gone past the end of the data,
// and what was decoded since is made of the 0xFF bytes that stand in for the missing ones.
inline bool FileWindowRanDry(const FileWindow& w) {
  return w.buffer.bytesValid == 0 && w.buffer.bytesLeft < 0;
}

inline std::int32_t CurrentFilePosition(const FileWindow& w) {
  const FileBuffer& fb = w.buffer;
  return Wrap32(static_cast<std::int64_t>(fb.windowPosition) + fb.bytesValid - fb.bytesLeft);
}

}  // namespace jw
