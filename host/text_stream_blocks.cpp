#include "host/text_stream_blocks.h"

#include <algorithm>

#include "filter/storage/block_io.h"
#include "filter/storage/file_io.h"

namespace jw::host {
namespace {

// More than a chain of 16-bit block numbers holds, so a chain that loops ends the walk.
constexpr std::size_t kMaxChainSteps = std::size_t{1} << 17;

}  // namespace

std::unique_ptr<TextStreamBlocks> TextStreamBlocks::Open(HostStreamBase& stream) {
  std::unique_ptr<TextStreamBlocks> t(new TextStreamBlocks(stream));
  DocumentStorage& s = t->storage_;
  if (OpenDocumentStorage(s, stream.handle()) != JW_RESULT_OK) return nullptr;
  const std::uint32_t id = s.document.textStreamId;
  SetFilePosition(s.window, s.document.chainStart);
  const std::int32_t header = FindBlock(s.window, s.header, id, 1, s.tableReader);
  if (header == -1) return nullptr;
  t->fields_ = ReadTextHeaderFields(s.window, s.tableReader);
  t->length_ = StreamLength(s.window);
  ScannedBlock block{header, {}};
  SetFilePosition(s.window, header);
  while (t->blocks_.size() < kMaxChainSteps && ReadBlockHeader(s.window, block.header) == 1 &&
         block.header.streamId == id) {
    t->blocks_.push_back(block);
    if (block.header.nextBlock <= 0) break;
    block.position = block.header.nextBlock;
    SetFilePosition(s.window, block.position);
  }
  for (std::size_t i = 0; i < t->blocks_.size(); ++i) {
    const std::uint16_t number = t->blocks_[i].header.blockNumber;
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

std::optional<ScannedBlock> TextStreamBlocks::TextBlock(int k) {
  if (k < 0 || k >= fields_.textBlockCount) return std::nullopt;
  return Numbered(ReadIndexEntry(storage_.window, storage_.tableReader, fields_.textIndexOffset, k)
                      .blockNumber);
}

std::optional<ScannedBlock> TextStreamBlocks::RecordBlock(int k) {
  if (k < 0 || k >= fields_.recordBlockCount) return std::nullopt;
  return Numbered(
      ReadIndexEntry(storage_.window, storage_.tableReader, fields_.recordIndexOffset, k)
          .blockNumber);
}

std::int64_t TextStreamBlocks::EncodedEnd(const ScannedBlock& block) const {
  const std::int32_t next = block.header.nextBlock;
  return next > block.position ? next : length_;
}

}  // namespace jw::host
