#include "host/text_extent.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "filter/storage/block_io.h"
#include "filter/storage/document_storage.h"
#include "filter/storage/text_header.h"

namespace jw::host {
namespace {

std::uint64_t DecodedLength(const ScannedBlock& block) {
  return (block.header.flags & kBlockHasData) != 0 ? block.header.decodedLength : 0;
}

// Finds the zero runs of one block's decoded bytes, window after window.
class ZeroRunFinder {
 public:
  ZeroRunFinder(std::vector<ZeroRun>& runs, bool recordBlock, int block)
      : runs_(runs), recordBlock_(recordBlock), block_(block) {}

  void Take(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end) {
      if (zeros_ == 0) {
        // Text and records are mostly not zero: step to the next zero byte at memchr's pace.
        const void* zero = std::memchr(p, 0, static_cast<std::size_t>(end - p));
        offset_ +=
            static_cast<std::uint64_t>((zero ? static_cast<const std::uint8_t*>(zero) : end) - p);
        if (zero == nullptr) return;
        p = static_cast<const std::uint8_t*>(zero);
      }
      const std::uint8_t* q = p;
      while (q != end && *q == 0) ++q;
      const auto n = static_cast<std::uint64_t>(q - p);
      zeros_ += n;
      offset_ += n;
      p = q;
      if (p != end) End();
    }
  }

  void End() {
    if (zeros_ >= kLongZeroRun) runs_.push_back({recordBlock_, block_, offset_ - zeros_, zeros_});
    zeros_ = 0;
  }

 private:
  std::vector<ZeroRun>& runs_;
  bool recordBlock_;
  int block_;
  std::uint64_t offset_ = 0;
  std::uint64_t zeros_ = 0;
};

}  // namespace

std::optional<TextExtent> ReadTextExtent(HostStreamBase& stream) {
  // The storage holds its windows inline and points into itself, so it stays in one place.
  auto s = std::make_unique<DocumentStorage>();
  if (OpenDocumentStorage(*s, stream.handle()) != JW_RESULT_OK) return std::nullopt;
  SetFilePosition(s->window, s->document.chainStart);
  if (FindBlock(s->window, s->header, s->document.textStreamId, 1, s->tableReader) == -1)
    return std::nullopt;
  const TextHeaderFields t = ReadTextHeaderFields(s->window, s->tableReader);
  return TextExtent{t.textBlockCount, t.recordBlockCount};
}

std::optional<std::uint8_t> ByteBefore(TextStreamBlocks& text, const TextPosition& at) {
  const auto block = text.TextBlock(at.textBlock);
  if (!block || at.textOffset <= 0) return std::nullopt;
  std::optional<std::uint8_t> last;
  const auto wanted = static_cast<std::uint64_t>(at.textOffset);
  const DecodedExtent extent = DecodeScannedBlock(text.window(), *block, text.EncodedEnd(*block),
                                                  wanted, [&](std::span<const std::uint8_t> bytes) {
                                                    if (!bytes.empty()) last = bytes.back();
                                                    return true;
                                                  });
  return extent.bytes == wanted ? last : std::nullopt;
}

std::uint64_t BytesFrom(TextStreamBlocks& text, const TextPosition& at) {
  std::uint64_t bytes = 0;
  if (const auto block = text.TextBlock(at.textBlock)) {
    const std::uint64_t length = DecodedLength(*block);
    const auto offset = static_cast<std::uint64_t>(std::max(at.textOffset, 0));
    if (length > offset) bytes += length - offset;
  }
  for (int k = std::max(at.textBlock + 1, 0); k < text.fields().textBlockCount; ++k)
    if (const auto block = text.TextBlock(k)) bytes += DecodedLength(*block);
  return bytes;
}

std::vector<ZeroRun> FindZeroRuns(TextStreamBlocks& text, std::uint64_t maxDecodedBytes) {
  std::vector<ZeroRun> runs;
  std::uint64_t decoded = 0;
  const auto scan = [&](bool records, int count) {
    for (int k = 0; k < count && decoded < maxDecodedBytes; ++k) {
      const auto block = records ? text.RecordBlock(k) : text.TextBlock(k);
      if (!block) continue;
      ZeroRunFinder finder(runs, records, k);
      decoded += DecodeScannedBlock(text.window(), *block, text.EncodedEnd(*block),
                                    maxDecodedBytes - decoded,
                                    [&](std::span<const std::uint8_t> bytes) {
                                      finder.Take(bytes);
                                      return true;
                                    })
                     .bytes;
      finder.End();
    }
  };
  scan(false, text.fields().textBlockCount);
  scan(true, text.fields().recordBlockCount);
  return runs;
}

}  // namespace jw::host
