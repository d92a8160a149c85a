#include "host/text_extent.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace jw::host {
namespace {

// Finds the zero runs of one block's decoded bytes, piece after piece. Only runs of kLongZeroRun
// bytes count, and such a run fills at least seven whole words, so the bytes are looked at a word
// at a time: a word that is not zero ends the run before it with its low zero bytes and starts
// the next one with its high ones.
class ZeroRunFinder {
 public:
  ZeroRunFinder(std::vector<ZeroRun>& runs, bool recordBlock, int block)
      : runs_(runs), recordBlock_(recordBlock), block_(block) {}

  void Take(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end && reinterpret_cast<std::uintptr_t>(p) % sizeof(std::uint64_t) != 0) Byte(*p++);
    for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t));
         p += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word == 0) {
        zeros_ += sizeof word;
      } else {
        // Little-endian: the low bytes come first.
        const auto low = static_cast<std::uint64_t>(std::countr_zero(word) / 8);
        const auto high = static_cast<std::uint64_t>(std::countl_zero(word) / 8);
        zeros_ += low;
        EndRun(offset_ + low);
        zeros_ = high;
      }
      offset_ += sizeof word;
    }
    while (p != end) Byte(*p++);
  }

  void End() { EndRun(offset_); }

 private:
  void Byte(std::uint8_t b) {
    if (b == 0) {
      ++zeros_;
    } else {
      EndRun(offset_);
    }
    ++offset_;
  }
  // The run, if any, ends before decoded offset `at`.
  void EndRun(std::uint64_t at) {
    if (zeros_ >= kLongZeroRun) runs_.push_back({recordBlock_, block_, at - zeros_, zeros_});
    zeros_ = 0;
  }

  std::vector<ZeroRun>& runs_;
  bool recordBlock_;
  int block_;
  std::uint64_t offset_ = 0;  // decoded offset of the next byte
  std::uint64_t zeros_ = 0;   // zero bytes just before it
};

// A block's encoded data, a piece at a time, up to the next block's header.
template <typename Take>
void ReadEncodedData(TextStreamBlocks& text, const ScannedBlock& block, Take&& take) {
  std::array<std::uint8_t, 16384> buffer;
  HostStreamBase& stream = text.probe().stream();
  const std::int64_t end = text.EncodedEnd(block);
  for (std::int64_t at = std::int64_t{block.position} + kBlockHeaderBytes; at < end;) {
    const auto want = static_cast<std::uint32_t>(
        std::min<std::int64_t>(end - at, static_cast<std::int64_t>(buffer.size())));
    const auto from = static_cast<std::uint32_t>(at);
    // Where the stream holds the bytes already, they are looked at in place.
    std::span<const std::uint8_t> piece = stream.ViewAt(from, want);
    if (piece.empty())
      piece = std::span(buffer.data(), stream.BytesAt(from, {buffer.data(), want}));
    if (piece.empty() || !take(piece)) return;
    at += static_cast<std::int64_t>(piece.size());
  }
}

// What the encoded data says without decoding it. Every zero byte a block decodes to comes from a
// zero byte of its encoded data (a literal, or the byte of a run), and text is encoded without
// any; data without the escape byte decodes to itself.
struct EncodedFacts {
  bool holdsZero = false;
  bool holdsEscape = false;
};

EncodedFacts LookAtEncodedData(TextStreamBlocks& text, const ScannedBlock& block) {
  EncodedFacts facts;
  ReadEncodedData(text, block, [&](std::span<const std::uint8_t> bytes) {
    facts.holdsZero = facts.holdsZero || std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
    facts.holdsEscape =
        facts.holdsEscape || std::memchr(bytes.data(), kRunEscapeByte, bytes.size()) != nullptr;
    return !(facts.holdsZero && facts.holdsEscape);
  });
  return facts;
}

}  // namespace

std::optional<std::uint8_t> ByteBefore(TextStreamBlocks& text, const PositionFacts& at) {
  const auto block = text.TextBlock(at.textBlock);
  if (!block || at.textOffset <= 0) return std::nullopt;
  std::optional<std::uint8_t> last;
  const auto wanted = static_cast<std::uint64_t>(at.textOffset);
  const DecodedExtent extent = text.probe().Decode(*block, text.EncodedEnd(*block), wanted,
                                                   [&](std::span<const std::uint8_t> bytes) {
                                                     if (!bytes.empty()) last = bytes.back();
                                                     return true;
                                                   });
  return extent.bytes == wanted ? last : std::nullopt;
}

std::uint64_t BytesFrom(TextStreamBlocks& text, const PositionFacts& at) {
  std::uint64_t bytes = 0;
  if (const auto block = text.TextBlock(at.textBlock)) {
    const std::uint64_t length = block->header.decodedBytes();
    const auto offset = static_cast<std::uint64_t>(std::max(at.textOffset, 0));
    if (length > offset) bytes += length - offset;
  }
  for (int k = std::max(at.textBlock + 1, 0); k < text.textBlockCount(); ++k)
    if (const auto block = text.TextBlock(k)) bytes += block->header.decodedBytes();
  return bytes;
}

std::vector<ZeroRun> FindZeroRuns(TextStreamBlocks& text, std::uint64_t maxDecodedBytes) {
  std::vector<ZeroRun> runs;
  std::uint64_t decoded = 0;
  const auto scan = [&](bool records, int count) {
    for (int k = 0; k < count && decoded < maxDecodedBytes; ++k) {
      const auto block = records ? text.RecordBlock(k) : text.TextBlock(k);
      if (!block) continue;
      const EncodedFacts facts = LookAtEncodedData(text, *block);
      if (!facts.holdsZero) continue;
      ZeroRunFinder finder(runs, records, k);
      if (!facts.holdsEscape) {
        // Literals only: the encoded bytes are the decoded ones, as far as the block's length.
        std::uint64_t left = std::min(block->header.decodedBytes(), maxDecodedBytes - decoded);
        ReadEncodedData(text, *block, [&](std::span<const std::uint8_t> bytes) {
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left));
          finder.Take(bytes.first(n));
          left -= n;
          decoded += n;
          return left != 0;
        });
      } else {
        decoded += text.probe()
                       .Decode(*block, text.EncodedEnd(*block), maxDecodedBytes - decoded,
                               [&](std::span<const std::uint8_t> bytes) {
                                 finder.Take(bytes);
                                 return true;
                               })
                       .bytes;
      }
      finder.End();
    }
  };
  scan(false, text.textBlockCount());
  scan(true, text.recordBlockCount());
  return runs;
}

}  // namespace jw::host
