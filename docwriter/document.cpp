/*
 * Assembles fonts, paragraph formats and text into a header and a block chain, then turns them
 * into file bytes. Build() cuts the text and records into blocks and numbers them before it
 * encodes the text header, which has to name those numbers. Damage is applied partly as fields are
 * filled in and partly on the finished chain, where blocks are looked up by stream and number.
 * Serialize() takes the result as a separate step, so one build can be written with different
 * run-length options.
 */
#include "docwriter/document.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace jw::docwriter {

namespace {

// Differs from the real magic in one bit, giving 0x0CF0FE5A.
constexpr uint32_t kDamagedMagic = kBlockMagic ^ 0x01000000u;

// Cuts `total` items into pieces: the given first sizes, then `regular`-sized ones. There is
// always at least one piece, because the reader needs one text and one record block to start.
std::vector<size_t> PieceSizes(size_t total, const std::vector<size_t>& first, size_t regular) {
  // Ten items with first sizes 3 and 0 and a regular size of 4 give 3, 0, 4, 3. First sizes left
  // over once the items run out still give empty pieces.
  std::vector<size_t> sizes;
  size_t left = total;
  for (size_t size : first) {
    size_t taken = std::min(size, left);
    sizes.push_back(taken);
    left -= taken;
  }
  // A regular size of zero would take nothing and keep the loop below from ending.
  regular = std::max<size_t>(regular, 1);
  while (left > 0) {
    size_t taken = std::min(regular, left);
    sizes.push_back(taken);
    left -= taken;
  }
  if (sizes.empty()) sizes.push_back(0);
  return sizes;
}

// Sizes count units of `unit` bytes, so records are cut between entries. They must not add up to
// more than `bytes` holds, since the ranges are not checked.
std::vector<Bytes> Cut(const Bytes& bytes, const std::vector<size_t>& sizes, size_t unit) {
  std::vector<Bytes> pieces;
  size_t offset = 0;
  for (size_t size : sizes) {
    auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    pieces.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(size * unit));
    offset += size * unit;
  }
  return pieces;
}

size_t ChainIndex(const BlockChain& chain, const BlockId& id) {
  std::optional<size_t> index = chain.Find(id.streamId, id.blockNumber);
  if (!index) throw std::invalid_argument("damage names a block the document does not have");
  return *index;
}

// Order in which the text and record blocks follow the text header, as (is record, index).
std::vector<std::pair<bool, size_t>> TextStreamOrder(BlockOrder order, size_t texts,
                                                     size_t records) {
  std::vector<std::pair<bool, size_t>> sequence;
  auto addAll = [&sequence](bool record, size_t count) {
    for (size_t i = 0; i < count; ++i) sequence.emplace_back(record, i);
  };
  switch (order) {
    case BlockOrder::kTextFirst:
      addAll(false, texts);
      addAll(true, records);
      break;
    case BlockOrder::kRecordsFirst:
      addAll(true, records);
      addAll(false, texts);
      break;
    // Three text blocks and one record block give text 0, record 0, text 1, text 2: the longer
    // kind runs on alone.
    case BlockOrder::kInterleaved:
      for (size_t i = 0; i < std::max(texts, records); ++i) {
        if (i < texts) sequence.emplace_back(false, i);
        if (i < records) sequence.emplace_back(true, i);
      }
      break;
  }
  return sequence;
}

}  // namespace

// The id is the font's place in the table, and equal fonts are not merged.
uint16_t Document::AddFont(Font font) {
  fonts_.push_back(std::move(font));
  return static_cast<uint16_t>(fonts_.size() - 1);
}

uint16_t Document::AddFormat(const ParagraphFormat& format) {
  auto found = std::find(formats_.begin(), formats_.end(), format);
  // An equal format keeps its number. Insertion may reallocate and invalidate `found`, so it takes
  // the iterator that insert returns.
  if (found == formats_.end()) found = formats_.insert(formats_.end(), format);
  return static_cast<uint16_t>(found - formats_.begin() + kFirstFormatNumber);
}

void Document::SetRawStreams(std::vector<ControlRecord> records, Bytes text) {
  // trailingRecords stays 0, so Build() treats all raw records as belonging to the text.
  raw_ = TextStreams{std::move(records), std::move(text)};
}

TextStreams Document::WrittenTextStreams() const { return raw_ ? *raw_ : content_.Layout(); }

BuiltDocument Document::Build() const {
  BuiltDocument built;
  // Version 0 has no font fields, so the reader looks for the font table under stream id 0.
  uint32_t fontStreamId = version == 0 ? 0 : streams.font;

  DocumentHeader& header = built.header;
  header.version = version;
  header.reserved = headerOptions.reserved;
  header.headerStreamId = streams.header;
  header.fontStreamId = fontStreamId;
  // Damage alters just the count in the header; the font table still holds all the fonts.
  header.fontCount = damage.fontCount.value_or(static_cast<uint16_t>(fonts_.size()));
  header.initialFontId = headerOptions.initialFontId;
  header.extraAreaFlag = headerOptions.extraAreaFlag;
  header.extraLength = headerOptions.extraLength;
  header.junkBeforeChain = headerOptions.junkBeforeChain;

  BlockChain& chain = built.chain;
  chain.Add(DataBlock(streams.header, 1, EncodeHeaderTable(page, streams.format, streams.text)));
  chain.Add(DataBlock(fontStreamId, 1, EncodeFontTable(fonts_)));

  // Format block 1 is the document's base format. The reader notes where formats lie from the
  // block after it and searches forward from there, so block 1 itself is never found again.
  std::vector<ParagraphFormat> formats = {ParagraphFormat{}};
  // The base format takes number 1, so formats_[0] is written as block 2.
  formats.insert(formats.end(), formats_.begin(), formats_.end());
  for (size_t i = 0; i < formats.size(); ++i) {
    auto number = static_cast<uint16_t>(i + 1);
    // The number comes from the list position, so a format left out leaves a gap and the others
    // keep theirs.
    if (std::ranges::count(damage.missingFormats, number) != 0) continue;
    chain.Add(DataBlock(streams.format, number, EncodeParagraphFormat(formats[i], version)));
  }

  TextStreams text = WrittenTextStreams();
  std::vector<size_t> textSizes =
      PieceSizes(text.text.size(), {blocks.firstTextBlocks.begin(), blocks.firstTextBlocks.end()},
                 blocks.textBlockSize);
  const std::vector<size_t> firstRecordSizes(blocks.firstRecordBlocks.begin(),
                                             blocks.firstRecordBlocks.end());
  std::vector<size_t> recordSizes;
  // Without sizes for trailing records, all records are cut as one sequence and a block may hold
  // both kinds. With them, the trailing records begin in a block of their own, even when there are
  // none and that block is empty.
  if (blocks.trailingRecordBlocks.empty()) {
    recordSizes = PieceSizes(text.records.size(), firstRecordSizes, blocks.recordsPerBlock);
  } else {
    recordSizes = PieceSizes(text.records.size() - text.trailingRecords, firstRecordSizes,
                             blocks.recordsPerBlock);
    std::vector<size_t> trailing =
        PieceSizes(text.trailingRecords,
                   {blocks.trailingRecordBlocks.begin(), blocks.trailingRecordBlocks.end()},
                   blocks.recordsPerBlock);
    recordSizes.insert(recordSizes.end(), trailing.begin(), trailing.end());
  }
  std::vector<Bytes> textData = Cut(text.text, textSizes, 1);
  std::vector<Bytes> recordData = Cut(EncodeRecords(text.records), recordSizes, kRecordSize);

  TextHeader textHeader;
  // The text header counts blocks and places its second index table with signed 16-bit
  // values, and blocks are numbered with 16 bits: past that a reader cannot find them.
  const size_t recordIndexOffset = kTextHeaderFixedSize + kIndexEntrySize * textData.size();
  // Numbering starts at 2, so 0xFFFD blocks would end at 0xFFFE and the counter does not wrap.
  if (textData.size() > 0x7FFF || recordData.size() > 0x7FFF || recordIndexOffset > 0x7FFF ||
      textData.size() + recordData.size() > 0xFFFD)
    throw std::length_error("the text needs " + std::to_string(textData.size()) +
                            " text blocks and " + std::to_string(recordData.size()) +
                            " record blocks, more than a document can index; use larger blocks");
  textHeader.textBlocks.resize(textData.size());
  textHeader.recordBlocks.resize(recordData.size());
  std::vector<Block> textStreamBlocks;
  uint16_t number = 2;  // block 1 is the text header
  // Numbers follow the chain order while entries stay in index order: interleaved, text 0 gets 2,
  // record 0 gets 3 and text 1 gets 4.
  for (auto [isRecord, k] : TextStreamOrder(blocks.order, textData.size(), recordData.size())) {
    IndexEntry& entry = isRecord ? textHeader.recordBlocks[k] : textHeader.textBlocks[k];
    entry.blockNumber = number;
    if (isRecord) {
      auto count = static_cast<uint16_t>(recordSizes[k]);
      // A damaged count changes the index entry alone; the block keeps its records.
      entry.recordCount = damage.recordCounts.contains(k) ? damage.recordCounts.at(k) : count;
    }
    textStreamBlocks.push_back(
        DataBlock(streams.text, number, isRecord ? recordData[k] : textData[k]));
    ++number;
  }
  textHeader.textIndexOffset = damage.textIndexOffset;
  textHeader.textBlockCount = damage.textBlockCount;
  textHeader.recordIndexOffset = damage.recordIndexOffset;
  textHeader.recordBlockCount = damage.recordBlockCount;
  // The text header precedes its blocks in the chain but can be encoded only after they are
  // numbered, which is why they were held back in textStreamBlocks.
  chain.Add(DataBlock(streams.text, 1, EncodeTextHeader(textHeader)));
  for (Block& block : textStreamBlocks) chain.Add(std::move(block));

  // Applied once the chain is complete, so that damage can name any of its blocks.
  for (const BlockId& id : damage.wrongMagic) chain.at(ChainIndex(chain, id)).magic = kDamagedMagic;
  // Clears kBlockHasData, though the block's data is still written.
  for (const BlockId& id : damage.withoutData) chain.at(ChainIndex(chain, id)).flags = 0;
  if (damage.loop) {
    size_t index = ChainIndex(chain, damage.loop->first);
    size_t target = 0;
    switch (damage.loop->second) {
      case Loop::kToItself:
        target = index;
        break;
      case Loop::kTwoBlockCycle:
        if (index == 0) throw std::invalid_argument("a two-block cycle needs a block before");
        // The block before still points forward to this one, so pointing back to it closes the
        // cycle.
        target = index - 1;
        break;
      case Loop::kToChainStart:
        target = 0;
        break;
    }
    // Stored as an index because file positions are not known until Serialize() lays out the
    // chain.
    chain.at(index).nextBlockTarget = target;
  }
  built.truncateAt = damage.truncateAt;
  return built;
}

Bytes Document::Serialize(const BuiltDocument& built, const RleOptions& rle) {
  Bytes file = EncodeDocumentHeader(built.header);
  // The chain starts where the encoded header ends, which makes the next-block positions count
  // from the start of the file.
  ChainLayout layout = built.chain.Serialize(static_cast<uint32_t>(file.size()), rle);
  file.insert(file.end(), layout.bytes.begin(), layout.bytes.end());
  // Truncation only shortens: a limit beyond the end would make resize pad the file with zeros.
  // Positions are not adjusted, so they may point past the cut.
  if (built.truncateAt && *built.truncateAt < file.size()) file.resize(*built.truncateAt);
  return file;
}

}  // namespace jw::docwriter
