#include "tests/support/documents.h"

#include <algorithm>
#include <string>

#include "docwriter/document.h"

namespace jw::test {
namespace dw = jw::docwriter;

Bytes Letter(std::uint8_t version, const std::vector<std::string>& paragraphs) {
  dw::Document doc(version);
  doc.AddFont({0x22, "Times"});
  const std::uint16_t body = doc.AddFormat(dw::ParagraphFormat{});
  bool first = true;
  for (const auto& text : paragraphs) {
    auto& content = doc.content().Paragraph(body);
    const auto space = text.find(' ');
    if (first && space != std::string::npos) {
      content.Text(text.substr(0, space + 1)).Bold(true).Text(text.substr(space + 1)).Bold(false);
    } else {
      content.Text(text);
    }
    first = false;
  }
  return doc.Serialize();
}

Bytes DatedLetter() {
  dw::Document doc(3);
  doc.AddFont({0x22, "Times"});
  doc.content()
      .Paragraph(doc.AddFormat(dw::ParagraphFormat{}))
      .Text("Dated ")
      .Italic(true)
      .InsertField(dw::Field::kDate)
      .Italic(false)
      .Text(", page ")
      .InsertField(dw::Field::kPageNumber);
  return doc.Serialize();
}

Bytes OnPage(const dw::PageGeometry& page, std::uint8_t version) {
  dw::Document doc(version);
  doc.page = page;
  doc.AddFont({0x22, "Times"});
  doc.AddFont({0x05, "Courier"});
  doc.content().Paragraph(doc.AddFormat(dw::ParagraphFormat{})).Text("On its own page");
  return doc.Serialize();
}

Bytes DamagedStructure(std::uint8_t version) {
  dw::Document doc(version);
  doc.content().Paragraph(doc.AddFormat(dw::ParagraphFormat{})).Text("lost");
  doc.damage.wrongMagic.push_back({doc.streams.header, 1});
  return doc.Serialize();
}

Bytes DamagedText(std::uint8_t version) {
  dw::Document doc(version);
  doc.content().Paragraph(doc.AddFormat(dw::ParagraphFormat{})).Text("lost");
  auto built = doc.Build();
  const auto textHeader = built.chain.Find(doc.streams.text, 1);
  if (textHeader) built.chain.at(*textHeader).streamId = 0x7777;
  return dw::Document::Serialize(built, doc.rle);
}

Bytes RunLengthBomb(std::uint32_t characters) {
  dw::Document doc(3);
  const std::uint16_t body = doc.AddFormat(dw::ParagraphFormat{});
  // Long-run records own the characters, 0xFFFF at most each.
  std::vector<dw::ControlRecord> records = {
      {dw::record_type::kLongRun, dw::kLongRunMarker, 0},
      {dw::record_type::kStreamMarker, 0, 0},
      {dw::record_type::kParagraphFormat, 0, body},
  };
  for (std::uint32_t left = characters; left > 0;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(left, dw::kMaxLongRun));
    records.push_back({dw::record_type::kLongRun, dw::kLongRunMarker, n});
    left -= n;
  }
  doc.SetRawStreams(records, Bytes{'A'});
  doc.blocks.recordsPerBlock = 4096;
  auto built = doc.Build();
  // The one text block claims all the characters and holds them as a single run.
  for (std::size_t i = 0; i < built.chain.size(); ++i) {
    auto& block = built.chain.at(i);
    if (block.streamId != doc.streams.text || block.blockNumber == 1) continue;
    if (block.data != Bytes{'A'}) continue;
    Bytes encoded = {dw::kRunEscape};
    for (std::uint32_t v = characters;;) {
      const auto group = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
      encoded.push_back(v != 0 ? static_cast<std::uint8_t>(group | 0x80) : group);
      if (v == 0) break;
    }
    encoded.push_back('A');
    block.encoded = encoded;
    block.decodedLength = characters;
  }
  return dw::Document::Serialize(built, doc.rle);
}

Bytes FormattingDocument() {
  dw::Document doc(3);
  doc.AddFont({0x22, "Times"});
  doc.AddFont({0x10, "Helvetica"});
  dw::ParagraphFormat centred;
  centred.alignment = dw::Alignment::kCentre;
  dw::ParagraphFormat right;
  right.alignment = dw::Alignment::kRight;
  dw::ParagraphFormat justified;
  justified.alignment = dw::Alignment::kJustified;
  justified.leftIndent = 720;
  justified.firstLineOffset = 360;
  dw::ParagraphFormat tabs;
  tabs.AddTab(dw::TabType::kRight, 2880, dw::TabLeader::kDots)
      .AddTab(dw::TabType::kCentre, 4320, dw::TabLeader::kUnderline)
      .AddTab(dw::TabType::kDecimal, 5760);
  const auto c = doc.AddFormat(centred);
  const auto r = doc.AddFormat(right);
  const auto j = doc.AddFormat(justified);
  const auto t = doc.AddFormat(tabs);
  doc.content().Paragraph(c).Bold(true).Text("Centred Bold Title").Bold(false);
  doc.content()
      .Paragraph(r)
      .Italic(true)
      .Text("right italic")
      .Italic(false)
      .Text(" page ")
      .InsertField(dw::Field::kPageNumber);
  doc.content()
      .Paragraph(j)
      .Text("Justified ")
      .Underline(true)
      .Text("underlined words")
      .Underline(false)
      .Text(" and ")
      .StrikeThrough(true)
      .Text("struck")
      .StrikeThrough(false)
      .Text(" x")
      .Superscript(true)
      .Text("2")
      .Superscript(false)
      .Text(" H")
      .Subscript(true)
      .Text("2")
      .Subscript(false)
      .Text("O.");
  doc.content().Paragraph(t).Text("Item").Tab().Text("Right").Tab().Text("Centre").Tab().Text(
      "12.50");
  doc.content().Paragraph(t).Text("Spaces:  two,   three, nbsp").NonBreakingSpace().Text("end");
  doc.content().Paragraph(t).Font(1).Text("Before the break").PageBreak().Text("after the break");
  doc.content()
      .Paragraph(t)
      .Text("Dated ")
      .InsertField(dw::Field::kDate)
      .Text(" hyphen")
      .InsertField(dw::Field::kNonBreakingHyphen)
      .Text("ated, op")
      .OptionalHyphen()
      .Text("tional");
  return doc.Serialize();
}

Bytes RepeatingDocument() {
  dw::Document doc(3);
  doc.AddFont({0x05, "Courier"});
  dw::ParagraphFormat plain;
  dw::ParagraphFormat indented;
  indented.leftIndent = 1440;
  const auto p = doc.AddFormat(plain);
  const auto i = doc.AddFormat(indented);
  for (int n = 0; n < 200; ++n) {
    auto& content = doc.content().Paragraph(n % 3 == 0 ? i : p).Text("Line " + std::to_string(n));
    if (n % 7 == 0) content.Text(" ").Bold(true).Text("bold").Bold(false);
  }
  return doc.Serialize();
}

docwriter::Document ManyBlockDocument(std::uint8_t version) {
  dw::Document doc(version);
  doc.blocks.textBlockSize = 60;
  doc.blocks.recordsPerBlock = 6;
  doc.blocks.order = dw::BlockOrder::kInterleaved;
  doc.AddFont({0x22, "Times"});
  const std::uint16_t body = doc.AddFormat(dw::ParagraphFormat{});
  for (int p = 1; p <= 12; ++p) {
    doc.content()
        .Paragraph(body)
        .Text("Paragraph " + std::to_string(p) + " has ")
        .Bold(true)
        .Text("bold words")
        .Bold(false)
        .Text(" and then some plain ones to fill the block.");
  }
  return doc;
}

Bytes DocumentWithALostBlock(std::uint8_t version) {
  dw::Document doc = ManyBlockDocument(version);
  doc.damage.wrongMagic.push_back({doc.streams.text, 6});
  return doc.Serialize();
}

}  // namespace jw::test
