/*
 * Builds fixed documents in one pattern: set up a Document, register its fonts and formats, append
 * content, then serialize. A format has to be added before the paragraphs that use it, because
 * addFormat returns the number they refer to. Damage enters at one of two stages: entries in
 * doc.damage are set before serialization, while edits to single blocks go through build(), change
 * the chain it returns, and pass that to the static serialize with the same doc.rle.
 */
#include "tests/support/documents.h"

#include <algorithm>
#include <string>

#include "docwriter/document.h"

namespace jw::test {
namespace dw = jw::docwriter;

Bytes Letter(std::uint8_t version, const std::vector<std::string>& paragraphs) {
  dw::Document doc(version);
  doc.addFont({0x22, "Times"});
  const std::uint16_t body = doc.addFormat(dw::ParagraphFormat{});
  bool first = true;
  for (const auto& text : paragraphs) {
    auto& content = doc.content().paragraph(body);
    const auto space = text.find(' ');
    // The split falls just after the first space, so "Dear reader" becomes plain "Dear " and bold
    // "reader". Bold lasts to the end of that paragraph; a first paragraph without a space stays
    // plain.
    if (first && space != std::string::npos) {
      content.text(text.substr(0, space + 1)).bold(true).text(text.substr(space + 1)).bold(false);
    } else {
      content.text(text);
    }
    first = false;
  }
  return doc.serialize();
}

Bytes OnPage(const dw::PageGeometry& page, std::uint8_t version) {
  dw::Document doc(version);
  doc.page = page;
  doc.addFont({0x22, "Times"});
  doc.addFont({0x05, "Courier"});
  doc.content().paragraph(doc.addFormat(dw::ParagraphFormat{})).text("On its own page");
  return doc.serialize();
}

Bytes DamagedStructure(std::uint8_t version) {
  dw::Document doc(version);
  doc.content().paragraph(doc.addFormat(dw::ParagraphFormat{})).text("lost");
  doc.damage.wrongMagic.push_back({doc.streams.header, 1});
  return doc.serialize();
}

Bytes DamagedText(std::uint8_t version) {
  dw::Document doc(version);
  doc.content().paragraph(doc.addFormat(dw::ParagraphFormat{})).text("lost");
  // The block is renamed in the built chain, after its contents are made. It stays in the file
  // under stream id 0x7777, so a search for block 1 of the text stream does not find it.
  auto built = doc.build();
  const auto textHeader = built.chain.find(doc.streams.text, 1);
  if (textHeader) built.chain.at(*textHeader).streamId = 0x7777;
  return dw::Document::serialize(built, doc.rle);
}

Bytes RunLengthBomb(std::uint32_t characters) {
  dw::Document doc(3);
  const std::uint16_t body = doc.addFormat(dw::ParagraphFormat{});
  // Long-run records own the characters, 0xFFFF at most each.
  std::vector<dw::ControlRecord> records = {
      {dw::record_type::kLongRun, dw::kLongRunMarker, 0},
      {dw::record_type::kStreamMarker, 0, 0},
      {dw::record_type::kParagraphFormat, 0, body},
  };
  // The default 0x7FFF0000 characters take 32767 full records of 65535 and a last one of 32767.
  // With the three opening records that makes 32771, or nine record blocks of 4096. A count of
  // zero adds no record here.
  for (std::uint32_t left = characters; left > 0;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(left, dw::kMaxLongRun));
    records.push_back({dw::record_type::kLongRun, dw::kLongRunMarker, n});
    left -= n;
  }
  // The single 'A' only makes the builder produce a text block; the loop below gives that block
  // its real encoded data.
  doc.setRawStreams(records, Bytes{'A'});
  doc.blocks.recordsPerBlock = 4096;
  auto built = doc.build();
  // The one text block claims all the characters and holds them as a single run.
  for (std::size_t i = 0; i < built.chain.size(); ++i) {
    auto& block = built.chain.at(i);
    // Block 1 of the text stream is its header and must stay as built; the data comparison then
    // picks out the block holding the lone 'A'.
    if (block.streamId != doc.streams.text || block.blockNumber == 1) continue;
    if (block.data != Bytes{'A'}) continue;
    Bytes encoded = {dw::kRunEscape};
    // The count is written seven bits at a time, lowest first, with the high bit set on each byte
    // that has another after it. For 300 that is AC 02; the default count gives 80 80 FC FF 07.
    // The test sits at the end so that a count of zero still writes one byte.
    for (std::uint32_t v = characters;;) {
      const auto group = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
      encoded.push_back(v != 0 ? static_cast<std::uint8_t>(group | 0x80) : group);
      if (v == 0) break;
    }
    encoded.push_back('A');
    block.encoded = encoded;
    // The claimed length has to equal the run's count, as the stored bytes alone no longer show
    // how much text the block holds.
    block.decodedLength = characters;
  }
  return dw::Document::serialize(built, doc.rle);
}

Bytes FormattingDocument() {
  dw::Document doc(3);
  doc.addFont({0x22, "Times"});
  doc.addFont({0x10, "Helvetica"});
  dw::ParagraphFormat centred;
  centred.alignment = dw::Alignment::kCentre;
  dw::ParagraphFormat right;
  right.alignment = dw::Alignment::kRight;
  dw::ParagraphFormat justified;
  justified.alignment = dw::Alignment::kJustified;
  justified.leftIndent = 720;
  justified.firstLineOffset = 360;
  dw::ParagraphFormat tabs;
  tabs.addTab(dw::TabType::kRight, 2880, dw::TabLeader::kDots)
      .addTab(dw::TabType::kCentre, 4320, dw::TabLeader::kUnderline)
      .addTab(dw::TabType::kDecimal, 5760);
  const auto c = doc.addFormat(centred);
  const auto r = doc.addFormat(right);
  const auto j = doc.addFormat(justified);
  const auto t = doc.addFormat(tabs);
  // Attributes are switched off again within the paragraph that sets them, so none is left on for
  // the next one.
  doc.content().paragraph(c).bold(true).text("Centred Bold Title").bold(false);
  doc.content()
      .paragraph(r)
      .italic(true)
      .text("right italic")
      .italic(false)
      .text(" page ")
      .field(dw::Field::kPageNumber);
  doc.content()
      .paragraph(j)
      .text("Justified ")
      .underline(true)
      .text("underlined words")
      .underline(false)
      .text(" and ")
      .strikeThrough(true)
      .text("struck")
      .strikeThrough(false)
      .text(" x")
      .superscript(true)
      .text("2")
      .superscript(false)
      .text(" H")
      .subscript(true)
      .text("2")
      .subscript(false)
      .text("O.");
  doc.content().paragraph(t).text("Item").tab().text("Right").tab().text("Centre").tab().text(
      "12.50");
  doc.content().paragraph(t).text("Spaces:  two,   three, nbsp").nonBreakingSpace().text("end");
  doc.content().paragraph(t).font(1).text("Before the break").pageBreak().text("after the break");
  doc.content()
      .paragraph(t)
      .text("Dated ")
      .field(dw::Field::kDate)
      .text(" hyphen")
      .field(dw::Field::kNonBreakingHyphen)
      .text("ated, op")
      .optionalHyphen()
      .text("tional");
  return doc.serialize();
}

Bytes RepeatingDocument() {
  dw::Document doc(3);
  doc.addFont({0x05, "Courier"});
  dw::ParagraphFormat plain;
  dw::ParagraphFormat indented;
  indented.leftIndent = 1440;
  const auto p = doc.addFormat(plain);
  const auto i = doc.addFormat(indented);
  for (int n = 0; n < 200; ++n) {
    // Every third line is indented and every seventh has a bold tail, so the two coincide every 21
    // lines, at 0, 21, 42 and so on.
    auto& content = doc.content().paragraph(n % 3 == 0 ? i : p).text("Line " + std::to_string(n));
    if (n % 7 == 0) content.text(" ").bold(true).text("bold").bold(false);
  }
  return doc.serialize();
}

docwriter::Document ManyBlockDocument(std::uint8_t version) {
  dw::Document doc(version);
  // The twelve paragraphs come to 855 bytes with their ends: nine of 71 and three of 72, as the
  // numbers 10 to 12 take a second digit. At 60 bytes a block that makes 15 text blocks, so
  // rewording the text or changing this size can move the block count.
  doc.blocks.textBlockSize = 60;
  doc.blocks.recordsPerBlock = 6;
  doc.blocks.order = dw::BlockOrder::kInterleaved;
  doc.addFont({0x22, "Times"});
  const std::uint16_t body = doc.addFormat(dw::ParagraphFormat{});
  for (int p = 1; p <= 12; ++p) {
    doc.content()
        .paragraph(body)
        .text("Paragraph " + std::to_string(p) + " has ")
        .bold(true)
        .text("bold words")
        .bold(false)
        .text(" and then some plain ones to fill the block.");
  }
  return doc;
}

Bytes DocumentWithALostBlock(std::uint8_t version) {
  // Starting from the unserialized document lets the damage be added before the bytes are made.
  dw::Document doc = ManyBlockDocument(version);
  doc.damage.wrongMagic.push_back({doc.streams.text, 6});
  return doc.serialize();
}

}  // namespace jw::test
