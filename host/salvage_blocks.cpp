#include "host/salvage_blocks.h"

#include <algorithm>

#include "filter/storage/block_io.h"
#include "filter/storage/file_io.h"

namespace jw::host {
namespace {

constexpr std::int64_t kLargestPosition = 0x7FFFFFFF;

struct DecoderSnapshot {
  std::int32_t filePosition;
  std::int32_t remaining;
  std::int32_t repeatCount;
  std::uint8_t repeatByte;
};

DecoderSnapshot Snapshot(const BlockReader& r) {
  return {r.filePosition, r.remaining, r.repeatCount, r.repeatByte};
}

void Restore(BlockReader& r, const DecoderSnapshot& s) {
  r.filePosition = s.filePosition;
  r.remaining = s.remaining;
  r.repeatCount = s.repeatCount;
  r.repeatByte = s.repeatByte;
}

// One decode of the reader's window from its own file position. False when the decode took an
// encoded byte that is not the block's: past `encodedEnd`, or past the end of the data.
bool DecodeWindow(FileWindow& w, BlockReader& r, std::int64_t encodedEnd, std::int16_t& count) {
  SetFilePosition(w, r.filePosition);
  count = DecodeBlockBytes(w, r);
  return !FileWindowRanDry(w) && r.filePosition <= encodedEnd;
}

}  // namespace

std::int64_t StreamLength(FileWindow& w) {
  if (SeekFile(w, 0, 2) != 0) return 0;
  const std::int32_t end = CurrentFilePosition(w);
  SetFilePosition(w, 0);
  return end < 0 ? kLargestPosition : end;
}

std::vector<ScannedBlock> ScanBlocks(FileWindow& w, std::int64_t length) {
  std::vector<ScannedBlock> found;
  length = std::min(length, kLargestPosition);
  SetFilePosition(w, 0);
  std::uint32_t last4 = 0;
  for (std::int64_t next = 0; next < length;) {
    const int b = FileGetByte(w);
    if (b < 0) break;
    ++next;
    // Little-endian: the byte read last is the magic's most significant.
    last4 = (last4 >> 8) | (static_cast<std::uint32_t>(b) << 24);
    if (next < 4 || last4 != kBlockMagic) continue;
    const auto at = static_cast<std::int32_t>(next - 4);
    if (at + kBlockHeaderSize > length) break;
    ScannedBlock block;
    block.position = at;
    SetFilePosition(w, at);
    if (ReadBlockHeader(w, block.header) == 1) found.push_back(block);
    SetFilePosition(w, static_cast<std::int32_t>(next));
  }
  return found;
}

DecodedExtent DecodeScannedBlock(FileWindow& w, const ScannedBlock& block, std::int64_t encodedEnd,
                                 std::uint64_t maxBytes,
                                 const std::function<bool(std::span<const std::uint8_t>)>& take) {
  DecodedExtent extent;
  BlockReader r{};
  BlockReaderState state{};
  std::uint8_t window[kTextWindowSize];
  BindReader(r, state, window, kTextWindowSize);
  BlockHeader h{};
  // A search for the block's own stream and number from its header finds it there at once and
  // primes the reader as every block is primed.
  SetFilePosition(w, block.position);
  if (FindBlock(w, h, block.header.streamId, block.header.blockNumber, r) != block.position)
    return extent;
  while (extent.bytes < maxBytes && r.remaining > 0) {
    const DecoderSnapshot before = Snapshot(r);
    std::int16_t n = 0;
    if (!DecodeWindow(w, r, encodedEnd, n)) {
      // Decode that window again a byte at a time and keep the bytes that lie in the block.
      Restore(r, before);
      r.capacity = 1;
      std::uint8_t one = 0;
      while (extent.bytes < maxBytes && r.remaining > 0) {
        r.window = &one;
        std::int16_t got = 0;
        if (!DecodeWindow(w, r, encodedEnd, got) || got == 0) break;
        ++extent.bytes;
        if (!take({&one, 1})) return extent;
      }
      extent.brokeOff = true;
      return extent;
    }
    if (n <= 0) break;
    const auto keep = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(n), maxBytes - extent.bytes));
    extent.bytes += keep;
    if (!take({window, keep})) return extent;
  }
  return extent;
}

}  // namespace jw::host
