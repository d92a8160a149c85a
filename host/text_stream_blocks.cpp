/*
 * Walks a text stream's chain of blocks once, when opened, and answers later lookups from memory.
 * Opening reads the index tables, follows the chain from the text header, then lists the block
 * numbers a search can reach. A lookup turns a table entry into a block number and finds that
 * number by binary search.
 */
#include "host/text_stream_blocks.h"

#include <algorithm>

namespace jw::host {
namespace {

// More than a chain of 16-bit block numbers holds, so a chain that loops ends the walk.
constexpr std::size_t kMaxChainSteps = std::size_t{1} << 17;

}  // namespace

std::unique_ptr<TextStreamBlocks> TextStreamBlocks::Open(HostStreamBase& stream) {
  auto probe = std::make_unique<DocumentProbe>(stream);
  auto t = Open(*probe);
  // Moving the owner does not move the probe itself, so the pointer already stored in probe_ stays
  // good.
  if (t) t->owned_ = std::move(probe);
  return t;
}

std::unique_ptr<TextStreamBlocks> TextStreamBlocks::Open(DocumentProbe& probe) {
  if (!probe.opened()) return nullptr;
  const auto header = probe.FindTextHeader();
  if (!header) return nullptr;
  const std::uint32_t id = probe.header().textStreamId;
  auto index = probe.ReadTextIndex(*header, id);
  if (!index) return nullptr;
  std::unique_ptr<TextStreamBlocks> t(new TextStreamBlocks());
  // Only borrowed here, so a caller's probe must outlive the result.
  t->probe_ = &probe;
  t->index_ = std::move(*index);
  t->length_ = probe.Length();
  ScannedBlock block = *header;
  while (t->blocks_.size() < kMaxChainSteps) {
    const auto read = probe.ReadHeaderAt(block.position);
    if (!read || read->streamId != id) break;
    block.header = *read;
    t->blocks_.push_back(block);
    if (block.header.nextBlock <= 0) break;
    block.position = block.header.nextBlock;
  }
  for (std::size_t i = 0; i < t->blocks_.size(); ++i) {
    const std::uint16_t number = t->blocks_[i].header.blockNumber;
    // Numbers 1, 4, 3, 6 leave 1, 4 and 6; a repeated number keeps its first block. The rising
    // order is what the binary search in Numbered relies on.
    if (t->found_.empty() || number > t->found_.back().first)
      t->found_.emplace_back(number, static_cast<std::uint32_t>(i));
  }
  return t;
}

std::optional<ScannedBlock> TextStreamBlocks::Numbered(std::uint16_t number) const {
  const auto at = std::lower_bound(found_.begin(), found_.end(), number,
                                   [](const auto& f, std::uint16_t n) { return f.first < n; });
  if (at == found_.end() || at->first != number) return std::nullopt;
  return blocks_[at->second];
}

std::optional<ScannedBlock> TextStreamBlocks::TextBlock(int k) const {
  if (k < 0 || static_cast<std::size_t>(k) >= index_.textBlocks.size()) return std::nullopt;
  return Numbered(index_.textBlocks[static_cast<std::size_t>(k)]);
}

std::optional<ScannedBlock> TextStreamBlocks::RecordBlock(int k) const {
  if (k < 0 || static_cast<std::size_t>(k) >= index_.recordBlocks.size()) return std::nullopt;
  return Numbered(index_.recordBlocks[static_cast<std::size_t>(k)]);
}

std::int64_t TextStreamBlocks::EncodedEnd(const ScannedBlock& block) const {
  const std::int32_t next = block.header.nextBlock;
  // A link of zero or backwards cannot bound the data: at position 1024, a next block of 512 gives
  // the file's length.
  return next > block.position ? next : length_;
}

}  // namespace jw::host
