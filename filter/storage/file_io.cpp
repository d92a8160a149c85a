/*
 * Moves the file window over the host stream and refills it. A move inside the window only shifts
 * the cursor; one outside empties it and notes the new position, from which the next byte request
 * fills it.
 */
#include "filter/storage/file_io.h"

#include <jwfilter/host_abi.h>

#include "filter/storage/work_budget.h"

namespace jw {
namespace {

std::int32_t HostSeek(FileWindow& w, std::int32_t origin, std::int32_t offset) {
  HostIoRoutines* io = w.stream->io;
  return io->Seek(io, origin, offset);
}

}  // namespace

std::int32_t SetFilePosition(FileWindow& w, std::int32_t p) {
  FileBuffer& fb = w.buffer;
  const std::int64_t into = static_cast<std::int64_t>(p) - fb.windowPosition;
  if (into >= 0 && into < fb.bytesValid) {
    // With windowPosition 512, 512 valid bytes and p 600, into is 88 and 424 bytes stay left.
    fb.bytesLeft = static_cast<std::int16_t>(fb.bytesValid - into);
    fb.cursor = fb.data + into;
    return 0;
  }
  fb.bytesLeft = 0;
  fb.bytesValid = 0;
  fb.windowPosition = p;
  return HostSeek(w, JW_SEEK_FROM_START, p) == 0 ? 0 : -1;
}

int FillFileBuffer(FileWindow& w) {
  FileBuffer& fb = w.buffer;
  // Steps past the bytes of the last fill; after a move outside the window bytesValid is 0, so the
  // noted position stands.
  fb.windowPosition = Add32(fb.windowPosition, fb.bytesValid);
  if (!SpendWork(w, kFileWindowSize)) {
    fb.bytesValid = 0;
    fb.bytesLeft = -1;
    return -1;
  }
  HostSeek(w, JW_SEEK_FROM_START, fb.windowPosition);
  std::uint32_t delivered = 0;
  HostIoRoutines* io = w.stream->io;
  const std::int32_t status = io->Read(io, fb.data, kFileWindowSize, &delivered);
  // A host that claims more than it was asked for cannot have written it into the window. The
  // claim is judged in full: cut to 16 bits first, 65541 would pass for 5 bytes.
  std::uint16_t valid = 0;
  if (status == 0 && delivered <= kFileWindowSize) valid = static_cast<std::uint16_t>(delivered);
  fb.bytesValid = valid;
  if (valid == 0) {
    fb.bytesLeft = -1;
    return -1;
  }
  // The first byte is returned at once, so count and cursor start beyond it.
  fb.bytesLeft = static_cast<std::int16_t>(valid - 1);
  fb.cursor = fb.data + 1;
  return fb.data[0];
}

std::int32_t SeekFile(FileWindow& w, std::int32_t offset, std::uint16_t mode) {
  std::int32_t target = offset;
  if (mode == 1) {
    // Counts from the cursor, not from the host's position, which a fill moves ahead: offset -4 at
    // 100 gives 96.
    target = Add32(offset, CurrentFilePosition(w));
  } else if (mode == 2) {
    HostIoRoutines* io = w.stream->io;
    if (io->Seek(io, JW_SEEK_FROM_END, offset) != 0) return -1;
    std::uint32_t told = 0;
    if (io->Tell(io, &told) != 0 || told == 0xFFFFFFFFu) return -1;
    // An absolute position lets SetFilePosition reuse the window here too.
    target = static_cast<std::int32_t>(told);
  }
  return SetFilePosition(w, target);
}

}  // namespace jw
