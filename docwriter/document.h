// jw::docwriter::Document — writes JustWrite / Q&A Write documents, layout versions 0 to 8.
//
// A Document holds the page geometry, the font table, the paragraph formats and the text; it
// serializes to the bytes of a document file: the fixed header, then one block chain holding the
// header table, the font table, the paragraph formats (format number N is block N of the format
// stream, numbers from 1) and the text stream (the text header as block 1, then the text blocks
// and the record blocks).
//
//   Document doc(3);                                   // layout version 0..8
//   uint16_t times = doc.AddFont({0x22, "Times"});
//   ParagraphFormat body;
//   body.AddTab(TabType::kLeft, 2880);
//   uint16_t fmt = doc.AddFormat(body);
//   doc.content().Paragraph(fmt).Text("Name").Tab().Bold(true).Text("Value").Bold(false);
//   doc.content().Paragraph(fmt).Font(times).Height(28).Text("Second paragraph");
//   std::vector<uint8_t> file = doc.Serialize();
//
// Real files are not all shaped the way the builder writes them by default; the shapes they have:
//   - doc.content().EndText(), then records and text: records after the last character, runs
//     past the end of the text, and text no record owns (see Content);
//   - doc.blocks: text and record blocks in any order along the chain, cut anywhere, empty
//     record blocks, record blocks of their own after the last character;
//   - doc.rle.minRunLength = RleOptions::kNoRuns: data written as literals only.
//
// Lower levels, for fixtures the builder would not write:
//   - doc.SetRawStreams(records, text) replaces the content with exact records and text bytes
//     (the opening records included);
//   - doc.damage damages the result (truncation, wrong magic, next-block loops, index overrides,
//     inflated record counts, missing formats, a false font count); ParagraphFormat::tabCountByte
//     and doc.headerOptions cover the format records and the fixed header;
//   - doc.Build() gives the header and the block chain before serialization, for any edit;
//     Document::Serialize(built, rle) then writes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "docwriter/block_chain.h"
#include "docwriter/byte_order.h"
#include "docwriter/content.h"
#include "docwriter/control_record.h"
#include "docwriter/document_header.h"
#include "docwriter/rle_encoder.h"
#include "docwriter/stream_tables.h"

namespace jw::docwriter {

struct StreamIds {
  uint32_t header = 0x10;
  uint32_t font = 0x11;  // version 0 documents use 0: they have no font fields, see Build()
  uint32_t format = 0x12;
  uint32_t text = 0x13;
};

enum class BlockOrder : uint8_t {
  kTextFirst,     // all text blocks, then all record blocks
  kRecordsFirst,  // all record blocks, then all text blocks
  kInterleaved,   // text block 0, record block 0, text block 1, ...
};

struct BlockSizes {
  uint32_t textBlockSize = 4096;  // bytes of the character stream per text block
  uint16_t recordsPerBlock = 256;
  // When not empty, the sizes of the first blocks, in order; the rest use the sizes above.
  // A size of 0 writes an empty block.
  std::vector<uint32_t> firstTextBlocks;
  std::vector<uint16_t> firstRecordBlocks;
  BlockOrder order = BlockOrder::kTextFirst;
  // When not empty, the records after the end of the text (Content::EndText) start a record
  // block of their own and these are the sizes of their first blocks, as above: {0} writes one
  // empty record block after the last character. When empty, those records go on in the blocks
  // of the text's records.
  std::vector<uint16_t> trailingRecordBlocks{};
};

// The header fields that are not derived from the document's content.
struct HeaderOptions {
  std::array<uint8_t, 3> reserved = {0, 0, 0};
  uint8_t initialFontId = 0;
  uint16_t extraAreaFlag = 0;
  int16_t extraLength = 0;
  Bytes junkBeforeChain;
};

struct BlockId {
  uint32_t streamId = 0;
  uint16_t blockNumber = 0;
};

enum class Loop : uint8_t {
  kToItself,       // the block's next-block position names the block itself
  kTwoBlockCycle,  // it names the block before it, which names it again
  kToChainStart,   // it names the first block of the chain
};

struct Damage {
  std::optional<size_t> truncateAt;  // file length after serialization
  std::vector<BlockId> wrongMagic;
  std::vector<BlockId> withoutData;  // flag 0x8000 cleared
  std::optional<std::pair<BlockId, Loop>> loop;
  std::vector<uint16_t> missingFormats;  // format numbers whose blocks are left out
  std::optional<uint16_t> fontCount;     // written instead of the number of fonts
  // Written in the text header instead of the computed values; an offset beyond the header's
  // decoded length makes the index entries lie outside it.
  std::optional<uint16_t> textIndexOffset;
  std::optional<uint16_t> textBlockCount;
  std::optional<uint16_t> recordIndexOffset;
  std::optional<uint16_t> recordBlockCount;
  // Record block k -> the count its index entry gives, instead of the records it holds.
  std::map<size_t, uint16_t> recordCounts;
};

struct BuiltDocument {
  DocumentHeader header;
  BlockChain chain;
  std::optional<size_t> truncateAt;
};

// Format block 1 holds the base format, which paragraphs never name; added formats follow it.
inline constexpr uint16_t kFirstFormatNumber = 2;

class Document {
 public:
  explicit Document(uint8_t version = 3) : version(version) {}

  uint8_t version;
  PageGeometry page;
  StreamIds streams;
  BlockSizes blocks;
  HeaderOptions headerOptions;
  RleOptions rle;
  Damage damage;

  // Returns the font id that font records name (its index in the table).
  uint16_t AddFont(Font font);
  // Returns the format number (from kFirstFormatNumber on); an equal format already added is
  // reused.
  uint16_t AddFormat(const ParagraphFormat& format);
  const std::vector<ParagraphFormat>& formats() const { return formats_; }

  Content& content() { return content_; }
  // Exact record and character streams, written instead of content().
  void SetRawStreams(std::vector<ControlRecord> records, Bytes text);
  TextStreams WrittenTextStreams() const;

  BuiltDocument Build() const;
  Bytes Serialize() const { return Serialize(Build(), rle); }
  static Bytes Serialize(const BuiltDocument& built, const RleOptions& rle = {});

 private:
  std::vector<Font> fonts_;
  std::vector<ParagraphFormat> formats_;
  Content content_;
  std::optional<TextStreams> raw_;
};

}  // namespace jw::docwriter
