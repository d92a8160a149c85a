#include "tests/support/hostile_cases.h"

#include <functional>

#include "docwriter/document.h"

namespace jw::test {
namespace {

using docwriter::BlockId;
using docwriter::Bytes;
using docwriter::Document;
using docwriter::Loop;

constexpr std::int32_t kNotThisFormat = -1;
constexpr std::int32_t kDamaged = 9;
constexpr std::int32_t kSectionFailed = -1;

// Three paragraphs over many small blocks, so that every kind of block exists several times.
Document ThreeParagraphsInSmallBlocks(std::uint8_t version = 3) {
  Document doc(version);
  doc.AddFont({0x22, "Times"});
  doc.AddFont({0x05, "Courier"});
  docwriter::ParagraphFormat body;
  body.AddTab(docwriter::TabType::kLeft, 2880);
  const std::uint16_t a = doc.AddFormat(body);
  docwriter::ParagraphFormat indented;
  indented.leftIndent = 720;
  const std::uint16_t b = doc.AddFormat(indented);
  doc.content().Paragraph(a).Text("First ").Bold(true).Text("paragraph").Bold(false);
  doc.content().Paragraph(b).Text("Second").Tab().Text(std::string(300, '='));
  doc.content().Paragraph(a).Italic(true).Text("Third and last").Italic(false);
  doc.blocks.textBlockSize = 16;
  doc.blocks.recordsPerBlock = 4;
  return doc;
}

std::uint16_t MiddleTextBlock() { return 6; }

Bytes WithLastTextBlockCoded(Document doc, Bytes encoded, std::uint32_t decodedLength) {
  doc.blocks.order = docwriter::BlockOrder::kRecordsFirst;
  docwriter::BuiltDocument built = doc.Build();
  docwriter::Block& last = built.chain.at(built.chain.size() - 1);
  last.encoded = std::move(encoded);
  last.decodedLength = decodedLength;
  return Document::Serialize(built, doc.rle);
}

std::vector<std::uint32_t> BlockPositions(const Document& doc) {
  const docwriter::BuiltDocument built = doc.Build();
  const Bytes header = docwriter::EncodeDocumentHeader(built.header);
  return built.chain.Serialize(static_cast<std::uint32_t>(header.size()), doc.rle).positions;
}

}  // namespace

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases;
  auto add = [&](std::string name, Bytes bytes, std::int32_t open,
                 std::optional<std::int32_t> section = std::nullopt) {
    cases.push_back({std::move(name), std::move(bytes), open, section});
  };
  auto damaged = [](const std::function<void(Document&)>& damage, std::uint8_t version = 3) {
    Document doc = ThreeParagraphsInSmallBlocks(version);
    damage(doc);
    return doc.Serialize();
  };
  const std::uint32_t text = Document().streams.text;
  const std::uint32_t format = Document().streams.format;

  add("plain", ThreeParagraphsInSmallBlocks().Serialize(), 0, 0);
  for (std::uint8_t v = 0; v <= 8; ++v)
    add("layout-" + std::to_string(v), ThreeParagraphsInSmallBlocks(v).Serialize(), 0, 0);

  // Next-block positions that go round: searches end, and the text simply ends there. With the
  // record blocks behind the text blocks, the loop cuts them off and the section cannot start.
  for (const auto& [loop, name] :
       {std::pair{Loop::kToItself, "to-itself"}, std::pair{Loop::kTwoBlockCycle, "two-block-cycle"},
        std::pair{Loop::kToChainStart, "back-to-chain-start"}}) {
    const BlockId middle{text, MiddleTextBlock()};
    add(std::string("loop-") + name, damaged([&](Document& d) {
          d.blocks.order = docwriter::BlockOrder::kInterleaved;
          d.damage.loop = {{middle, loop}};
        }),
        0, 0);
    add(std::string("loop-") + name + "-before-records", damaged([&](Document& d) {
          d.damage.loop = {{middle, loop}};
        }),
        0, kSectionFailed);
  }
  // Among the formats the open walks, a loop is a damaged structure.
  add("loop-in-format-walk", damaged([&](Document& d) {
        d.damage.loop = {{BlockId{format, 3}, Loop::kToItself}};
      }),
      kDamaged);
  add("loop-format-cycle", damaged([&](Document& d) {
        d.damage.loop = {{BlockId{format, 3}, Loop::kTwoBlockCycle}};
      }),
      kDamaged);

  // The scan for the chain start meets the end of the file.
  {
    Document doc = ThreeParagraphsInSmallBlocks(4);
    doc.headerOptions.extraAreaFlag = 1;
    doc.headerOptions.junkBeforeChain = Bytes(40, 0x5A);
    const docwriter::BuiltDocument built = doc.Build();
    const std::size_t chainStart = docwriter::EncodeDocumentHeader(built.header).size();
    doc.damage.truncateAt = chainStart;
    add("scan-without-magic", doc.Serialize(), kDamaged);
  }

  // Run-length data the file cuts off or that asks for more than 31 bits of count.
  add("run-count-cut-by-end-of-file",
      WithLastTextBlockCoded(ThreeParagraphsInSmallBlocks(), {0xEE, 0x80, 0x80}, 100), 0, 0);
  add("escape-cut-by-end-of-file",
      WithLastTextBlockCoded(ThreeParagraphsInSmallBlocks(), {0x41, 0xEE}, 100), 0, 0);
  add("count-over-31-bits",
      WithLastTextBlockCoded(ThreeParagraphsInSmallBlocks(),
                             {0xEE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x41}, 1000),
      0, 0);

  // Index tables that point outside the text header, and counts the data does not hold.
  // A seek outside the header leaves the table reader where it stood, just after the header's
  // fields, where this layout has the text index: the document still reads.
  add("text-index-outside-header", damaged([](Document& d) { d.damage.textIndexOffset = 30000; }),
      0, 0);
  add("record-index-outside-header",
      damaged([](Document& d) { d.damage.recordIndexOffset = 30000; }), 0, kSectionFailed);
  add("text-block-count-negative", damaged([](Document& d) { d.damage.textBlockCount = 0x8000; }),
      0, kSectionFailed);
  add("text-block-count-too-large", damaged([](Document& d) { d.damage.textBlockCount = 0x7FFF; }),
      0, 0);
  add("record-block-count-too-large",
      damaged([](Document& d) { d.damage.recordBlockCount = 0x7FFF; }), 0, 0);
  add("record-count-larger-than-data", damaged([](Document& d) {
        d.damage.recordCounts[0] = 500;
        d.damage.recordCounts[2] = 65535;
      }),
      0, 0);

  // Formats: numbers without an entry, missing blocks, tab counts over 32.
  add("format-number-over-127", damaged([](Document& d) {
        d.content().Paragraph(2).FormatChange(200).Text("in a format that is not there");
      }),
      0, 0);
  add("missing-formats", damaged([](Document& d) { d.damage.missingFormats = {3}; }), 0, 0);
  add("missing-first-format", damaged([](Document& d) { d.damage.missingFormats = {1}; }),
      kDamaged);
  add("tab-count-over-32", damaged([](Document& d) {
        docwriter::ParagraphFormat f;
        f.tabCountByte = 200;
        d.content().Paragraph(d.AddFormat(f)).Text("no tabs");
      }),
      0, 0);
  add("font-count-65535", damaged([](Document& d) { d.damage.fontCount = 65535; }), 0, 0);

  // Wrong magics along the way.
  add("wrong-magic-in-format-walk", damaged([&](Document& d) {
        d.damage.wrongMagic = {BlockId{format, 3}};
      }),
      kDamaged);
  add("wrong-magic-on-text-block", damaged([&](Document& d) {
        d.blocks.order = docwriter::BlockOrder::kInterleaved;
        d.damage.wrongMagic = {BlockId{text, MiddleTextBlock()}};
      }),
      0, 0);
  // The open reads the header after the last format block to see the format walk end there.
  add("wrong-magic-on-text-header", damaged([&](Document& d) {
        d.damage.wrongMagic = {BlockId{text, 1}};
      }),
      kDamaged);
  add("text-blocks-without-data", damaged([&](Document& d) {
        d.damage.withoutData = {BlockId{text, 3}, BlockId{text, 4}};
      }),
      0, 0);

  // Not documents of this kind at all.
  add("empty-file", {}, kNotThisFormat);
  add("eleven-bytes", Bytes(11, 0), kNotThisFormat);
  add("reserved-byte-set", damaged([](Document& d) {
        d.headerOptions.reserved = {0, 1, 0};
      }),
      kNotThisFormat);
  {
    Bytes bytes = ThreeParagraphsInSmallBlocks().Serialize();
    bytes[8] = 9;
    add("version-9", bytes, kNotThisFormat);
  }

  // Truncation at every block boundary and inside every block header. A cut among the blocks
  // the open reads is a damaged structure (the font table lies among them); a cut in the text
  // stream ends the text early, and fails the section start only while it takes the text header
  // or the first text or record block with it.
  {
    const Document doc = ThreeParagraphsInSmallBlocks();
    const Bytes whole = doc.Serialize();
    const std::vector<std::uint32_t> positions = BlockPositions(doc);
    // In chain order: header table, font table, formats 1 to 3, the text header, the text
    // blocks, then the record blocks.
    const std::size_t textHeader = 5;
    const std::size_t textBlocks = (doc.WrittenTextStreams().text.size() + 15) / 16;
    const std::size_t firstRecordBlock = textHeader + 1 + textBlocks;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      for (std::uint32_t into : {0u, 10u}) {
        const std::uint32_t cut = positions[i] + into;
        // The open walks the headers of the format blocks after the first and of the block
        // after them. Where the cut leaves a header's magic but not its stream id, that
        // header reads as another stream's and the walk ends there; without the magic the
        // walk fails.
        const bool opens = i > textHeader || (into != 0 && i >= 3);
        std::optional<std::int32_t> section;
        if (opens) section = i <= firstRecordBlock ? kSectionFailed : 0;
        add("truncated-at-block-" + std::to_string(i) + (into ? "-header" : ""),
            Bytes(whole.begin(), whole.begin() + cut), opens ? 0 : kDamaged, section);
      }
    }
  }
  return cases;
}

}  // namespace jw::test
