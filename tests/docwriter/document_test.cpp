/*
 * Builds documents through the writer, serialises them and reads them back with the reference
 * reader, comparing a rendered string or single bytes. Content calls become a stream of text bytes
 * and a stream of four-byte records, and a record states how many text bytes it owns; the rendered
 * strings show this pairing. Further tests cover how both streams are cut into blocks, what may
 * follow the end of the text, and deliberate damage to the file.
 */
#include "docwriter/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "reference_reader.h"

namespace jw::docwriter {
namespace {

using test::le16;
using test::le32;

// Serialises the document anew, so options set on it beforehand take effect. The result is
// "unreadable" when the reader cannot find a block it needs.
std::string renderText(const Document& doc) {
  std::optional<test::TextOf> text = test::readText(doc.Serialize());
  if (!text) return "unreadable";
  return test::render(text->records, text->text);
}

// The two formats added here get the numbers 2 and 3, which the expected strings and the damage
// cases rely on.
Document twoParagraphs(uint8_t version) {
  Document doc(version);
  doc.page = {
      .pageWidth = 12000, .defaultTabInterval = 600, .leftMargin = 1000, .rightMargin = 900};
  doc.AddFont({0x22, "Times"});
  doc.AddFont({0x05, "Courier"});
  ParagraphFormat first;
  first.alignment = Alignment::kCentre;
  first.leftIndent = 100;
  first.firstLineOffset = 50;
  first.rightIndent = 200;
  first.AddTab(TabType::kRight, 1920, TabLeader::kUnderline);
  ParagraphFormat second;
  second.spaceBefore = 3;
  uint16_t a = doc.AddFormat(first);
  uint16_t b = doc.AddFormat(second);
  doc.content().Paragraph(a).Text("Hello ").Bold(true).Text("world").Bold(false);
  // This call also ends the first paragraph. Its format record is written before that end, hence
  // {fmt 3}| in the rendered text.
  doc.content().Paragraph(b).Tab().Text("x");
  return doc;
}

TEST(DocumentTest, EveryVersionRoundTrips) {
  for (uint8_t version = 0; version <= kMaxVersion; ++version) {
    SCOPED_TRACE(int{version});
    Document doc = twoParagraphs(version);
    Bytes file = doc.Serialize();
    std::vector<test::ReadBlock> chain = test::readChain(file, test::chainStart(file));

    // The file header names a stream at offset 18. Block 1 of that stream holds the page settings
    // and, at 54 and 58, the ids of the format and text streams.
    const test::ReadBlock* table = test::findBlock(chain, le32(file, 18), 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(le16(table->data, 0), 12000u);
    EXPECT_EQ(le16(table->data, 4), 600u);
    EXPECT_EQ(le16(table->data, 8), 1000u);
    EXPECT_EQ(le16(table->data, 12), 900u);
    EXPECT_EQ(le32(table->data, 54), doc.streams.format);
    EXPECT_EQ(le32(table->data, 58), doc.streams.text);

    // Version 0 has no font field in its header; its font table is in stream 0.
    uint32_t fontStream = version == 0 ? 0 : le32(file, version == 8 ? 298 : 294);
    const test::ReadBlock* fonts = test::findBlock(chain, fontStream, 1);
    ASSERT_NE(fonts, nullptr);
    // Two entries of 40 bytes: the second starts at 40 and has its name nine bytes in.
    ASSERT_EQ(fonts->data.size(), 80u);
    EXPECT_EQ(fonts->data[40 + 4], 0x05);
    EXPECT_EQ(std::string(fonts->data.begin() + 49, fonts->data.begin() + 56), "Courier");

    const test::ReadBlock* format = test::findBlock(chain, doc.streams.format, kFirstFormatNumber);
    ASSERT_NE(format, nullptr);
    // From version 7 on, the format fields start two bytes later.
    size_t base = version >= 7 ? 2 : 0;
    const Bytes& f = format->data;
    EXPECT_EQ(le16(f, base), 1u);
    EXPECT_EQ(le16(f, base + 2), 100u);
    EXPECT_EQ(le16(f, base + 4), 50u);
    EXPECT_EQ(le16(f, base + 6), 200u);
    EXPECT_EQ(f[base + 10], 2u);
    EXPECT_EQ(f[base + 11], 1u);
    // 1920 is stored doubled as 0x0F00, which leaves the low four bits, here 0x0A, for type and
    // leader.
    EXPECT_EQ(le16(f, base + 12), 0x0F0Au);  // right tab, low-line leader, 1920
    ASSERT_NE(test::findBlock(chain, doc.streams.format, 2), nullptr);

    EXPECT_EQ(renderText(doc), "{fmt 2}Hello <b>world</b>{fmt 3}|{tab}x|");
  }
}

TEST(DocumentTest, ContentBecomesRecordsOwningTheirRuns) {
  struct Case {
    const char* name;
    void (*build)(Content&);
    const char* rendered;
  };
  // In the strings a tag stands where its record is, and the characters after it are the run of
  // that record. Height(24) is written as 120, five for each unit, and a field is a record that
  // owns a byte 5 in the text.
  const std::vector<Case> cases = {
      {"attributes",
       [](Content& c) {
         c.Paragraph(1).Italic(true).Text("a").Italic(false).Underline(true).Text("b");
         c.Underline(false).StrikeThrough(true).StrikeThrough(false);
         c.Superscript(true).Text("2").Superscript(false).Subscript(true).Text("i");
       },
       "{fmt 1}<i>a</i><u>b</u><s></s><sup>2</script><sub>i|"},
      {"fonts and heights", [](Content& c) { c.Paragraph(1).Font(1).Height(24).Text("x"); },
       "{fmt 1}{font 1}{h 120}x|"},
      {"specials",
       [](Content& c) {
         c.Paragraph(1).Text("a").Tab().LineBreak().PageBreak().NonBreakingSpace();
         c.OptionalHyphen().Text("b");
       },
       "{fmt 1}a{tab}{br}{page}{nbsp}{-}b|"},
      {"fields",
       [](Content& c) {
         c.Paragraph(1).InsertField(Field::kDate).Text(" ").InsertField(Field::kPageNumber);
       },
       "{fmt 1}{field 7}{5} {field 4}{5}|"},
      {"format kept", [](Content& c) { c.Paragraph(2).Text("a").Paragraph(2).Text("b"); },
       "{fmt 2}a|b|"},
      {"format changed before the end that precedes it",
       [](Content& c) {
         // Paragraph(2) writes its format record first, and the run of that record begins with the
         // end of the paragraph before. The last EndParagraph closes a paragraph without text,
         // which gives the second bar.
         c.Paragraph(1).Text("a").Bold(true).Text("b").Paragraph(2).Bold(false).Text("c");
         c.Paragraph(1).EndParagraph();
       },
       "{fmt 1}a<b>b{fmt 2}|</b>c{fmt 1}||"},
      {"raw bytes and records",
       [](Content& c) {
         // Byte 13 reads back as a paragraph end even when it comes in as raw text; the other
         // codes are shown by number.
         const uint8_t codes[] = {9, 10, 12, 13};
         c.RawText(codes).Record(3, 7).Text("z");
       },
       "{fmt 1}{9}{10}{12}|{type 3}z|"},
  };
  for (const Case& c : cases) {
    // No formats are added, because the reader renders format numbers without looking the formats
    // up.
    Document doc;
    c.build(doc.content());
    EXPECT_EQ(renderText(doc), c.rendered) << c.name;
  }
}

// The run count inside a record is one byte, so a longer run moves to records of type 0 with 0xAA,
// whose 16-bit value holds up to 65535. The 70000 characters need two of them, 65535 and 4465. The
// 254 characters and the paragraph end make 255, which still fits in the bold record.
TEST(DocumentTest, LongRunsUseLongRunRecords) {
  Document doc;
  doc.content().Paragraph(1).Text(std::string(70000, 'a')).Bold(true).Text(std::string(254, 'b'));
  std::optional<test::TextOf> text = test::readText(doc.Serialize());
  ASSERT_TRUE(text);
  const Bytes& r = text->records;
  // Three opening records, two long runs and the bold record.
  ASSERT_EQ(r.size(), 6u * 4);
  EXPECT_EQ(r[9], 0u);  // the opening format record owns nothing itself
  EXPECT_EQ((Bytes{r[12], r[13], r[14], r[15]}), (Bytes{0, 0xAA, 0xFF, 0xFF}));
  EXPECT_EQ((Bytes{r[16], r[17]}), (Bytes{0, 0xAA}));
  EXPECT_EQ(le16(r, 18), 70000u - 65535u);
  EXPECT_EQ((Bytes{r[20], r[21]}), (Bytes{34, 255}));
  EXPECT_EQ((Bytes{r[22], r[23]}), (Bytes{1, 0}));
  EXPECT_EQ(text->text.size(), 70000u + 255u);
  std::string rendered = renderText(doc);
  EXPECT_EQ(rendered.substr(rendered.size() - 4), "bbb|");
}

// The text header indexes text blocks and record blocks separately. Their mixture in the chain can
// therefore differ while the numbers still rise by one and the rendered text stays the same.
TEST(DocumentTest, BlocksFollowTheTextHeaderInRisingOrder) {
  for (BlockOrder order :
       {BlockOrder::kTextFirst, BlockOrder::kRecordsFirst, BlockOrder::kInterleaved}) {
    Document doc = twoParagraphs(3);
    doc.blocks = {.textBlockSize = 4,
                  .recordsPerBlock = 3,
                  .firstTextBlocks = {},
                  .firstRecordBlocks = {2, 0},
                  .order = order};
    Bytes file = doc.Serialize();
    std::vector<test::ReadBlock> chain = test::readChain(file, test::chainStart(file));
    size_t header = 0;
    while (chain[header].stream != doc.streams.text) ++header;
    EXPECT_EQ(chain[header].number, 1u);
    // The loop runs to the end of the chain, so no block of another stream may come after the text
    // header.
    for (size_t i = header + 1; i < chain.size(); ++i) {
      EXPECT_EQ(chain[i].stream, doc.streams.text);
      EXPECT_EQ(chain[i].number, chain[i - 1].number + 1u);
    }
    std::optional<test::TextOf> text = test::readText(file);
    ASSERT_TRUE(text);
    // There are seven records: the first two blocks take 2 and 0 as asked, and the other five are
    // cut into 3 and 2.
    EXPECT_EQ(text->recordCounts, (std::vector<uint16_t>{2, 0, 3, 2}));
    EXPECT_EQ(test::render(text->records, text->text), "{fmt 2}Hello <b>world</b>{fmt 3}|{tab}x|");
  }
}

// Past the end of the text records keep the runs they are given, and text belongs to no record.
TEST(DocumentTest, WhatFollowsTheEndOfTheText) {
  struct Case {
    const char* name;
    void (*build)(Content&);
    const char* rendered;
  };
  // EndText closes an open paragraph by itself and a second call adds nothing, as the last case
  // shows. A run of 300 past the end renders as {past 300} because no text is left to fill it.
  const std::vector<Case> cases = {
      {"records with empty runs",
       [](Content& c) {
         c.Paragraph(1).Bold(true).Text("ab").EndText().Bold(false).Font(1).FormatChange(2);
       },
       "{fmt 1}<b>ab|</b>{font 1}{fmt 2}"},
      {"a run past the end, and records after it",
       [](Content& c) { c.Paragraph(1).Text("a").EndText().RunPastEnd(300).Italic(true); },
       "{fmt 1}a|{past 300}<i>"},
      {"text no record owns",
       [](Content& c) {
         static const uint8_t unowned[] = {'z', 13, 'z'};
         c.Paragraph(1).Text("a").EndText().Bold(false).RawText(unowned);
       },
       "{fmt 1}a|</b>{unowned 3}"},
      {"an open paragraph is ended first", [](Content& c) { c.Text("a").EndText().EndText(); },
       "{fmt 1}a|"},
  };
  for (const Case& c : cases) {
    Document doc;
    c.build(doc.content());
    EXPECT_EQ(renderText(doc), c.rendered) << c.name;
  }
}

// After EndText, starting or ending a paragraph is a logic error, and so is asking for a run past
// the end before EndText.
TEST(DocumentTest, TheEndOfTheTextIsFinal) {
  Content ended;
  ended.Paragraph(1).Text("a").EndText();
  EXPECT_THROW(ended.Paragraph(1), std::logic_error);
  EXPECT_THROW(ended.EndParagraph(), std::logic_error);
  EXPECT_THROW(Content().RunPastEnd(1), std::logic_error);
  // The run would own the text that is to be nobody's.
  const uint8_t z = 'z';
  // Both calls are accepted one by one; the conflict is found only when the layout is made.
  ended.RunPastEnd(1).RawText(std::span(&z, 1));
  EXPECT_THROW(ended.Layout(), std::invalid_argument);
}

TEST(DocumentTest, TrailingRecordsTakeRecordBlocksOfTheirOwn) {
  struct Case {
    const char* name;
    std::vector<uint16_t> trailingBlocks;
    std::vector<uint16_t> counts;  // of the record blocks, in index order
  };
  // The text's own records: the three opening ones, bold, the tab and x.
  const std::vector<Case> cases = {
      {"in the text's blocks", {}, {8}},
      {"cut as given, the rest after", {2, 0}, {5, 2, 0, 1}},
      {"one empty block after them all", {3, 0}, {5, 3, 0}},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.content().Paragraph(1).Bold(true).Text("a").Tab().Text("x").EndText();
    doc.content().RunPastEnd(2).Bold(false).Italic(false);
    doc.blocks.trailingRecordBlocks = c.trailingBlocks;
    std::optional<test::TextOf> text = test::readText(doc.Serialize());
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(text->recordCounts, c.counts) << c.name;
    EXPECT_EQ(test::render(text->records, text->text), "{fmt 1}<b>a{tab}x|{past 2}</b></i>")
        << c.name;
  }
  // An empty block that is asked for is written even when there are no trailing records to cut,
  // after the three opening ones.
  Document doc;
  doc.blocks.trailingRecordBlocks = {0};
  std::optional<test::TextOf> text = test::readText(doc.Serialize());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->recordCounts, (std::vector<uint16_t>{3, 0})) << "an empty last block";
}

TEST(DocumentTest, WithoutRunsRepeatsAreWrittenAsLiterals) {
  const std::string rule(40, '=');
  for (bool runs : {true, false}) {
    Document doc;
    doc.content().Paragraph(1).Text(rule);
    if (!runs) doc.rle.minRunLength = RleOptions::kNoRuns;
    Bytes file = doc.Serialize();
    // The 40 bytes stand in the file as they are only if they were not coded as a run. The decoded
    // text is the same either way.
    bool literal = std::search(file.begin(), file.end(), rule.begin(), rule.end()) != file.end();
    EXPECT_EQ(literal, !runs);
    EXPECT_EQ(renderText(doc), "{fmt 1}" + rule + "|");
  }
}

TEST(DocumentTest, VersionZeroFontTableUsesStreamZero) {
  Document doc(0);
  doc.AddFont({1, "Times"});
  Bytes file = doc.Serialize();
  // The chain of version 0 starts at the fixed offset 173.
  std::vector<test::ReadBlock> chain = test::readChain(file, 173);
  EXPECT_NE(test::findBlock(chain, 0, 1), nullptr);
}

TEST(DocumentTest, DamageOptions) {
  // A case changes one damage option or format and then checks either the raw file or the chain
  // the reader could follow. In these documents stream 0x12 holds the formats and 0x13 the text.
  struct Case {
    const char* name;
    void (*damage)(Document&);
    bool (*holds)(const Bytes& file, const std::vector<test::ReadBlock>& chain);
  };
  const std::vector<Case> cases = {
      {"truncated", [](Document& d) { d.damage.truncateAt = 400; },
       [](const Bytes& f, const auto&) { return f.size() == 400; }},
      {"wrong magic",
       [](Document& d) {
         d.damage.wrongMagic = {{0x12, 1}};
       },
       [](const Bytes&, const auto& c) {
         // The reader does not check magic numbers, so the damaged block is still listed. The
         // block before it shows that the damage did not spread.
         return c[2].magic != 0x0DF0FE5Au && c[1].magic == 0x0DF0FE5Au;
       }},
      {"without data",
       [](Document& d) {
         d.damage.withoutData = {{0x13, 1}};
       },
       [](const Bytes&, const auto& c) { return test::findBlock(c, 0x13, 1)->flags == 0; }},
      {"loop to itself",
       [](Document& d) {
         d.damage.loop = {{0x11, 1}, Loop::kToItself};
       },
       [](const Bytes&, const auto& c) {
         // Links are file offsets, so a block that names its own position is a loop of one.
         return c[1].next == static_cast<int32_t>(c[1].position);
       }},
      {"two-block cycle",
       [](Document& d) {
         d.damage.loop = {{0x11, 1}, Loop::kTwoBlockCycle};
       },
       [](const Bytes&, const auto& c) {
         // The second block links back to the first, and the reader goes round the two until its
         // limit.
         return c[1].next == static_cast<int32_t>(c[0].position);
       }},
      {"back to chain start",
       [](Document& d) {
         d.damage.loop = {{0x13, 3}, Loop::kToChainStart};
       },
       [](const Bytes& f, const auto& c) {
         return test::findBlock(c, 0x13, 3)->next == static_cast<int32_t>(test::chainStart(f));
       }},
      {"missing format", [](Document& d) { d.damage.missingFormats = {2}; },
       [](const Bytes&, const auto& c) {
         return test::findBlock(c, 0x12, 1) && !test::findBlock(c, 0x12, 2);
       }},
      {"font count", [](Document& d) { d.damage.fontCount = 65535; },
       [](const Bytes& f, const auto&) { return le16(f, 302) == 65535u; }},
      {"index outside the header", [](Document& d) { d.damage.recordIndexOffset = 500; },
       [](const Bytes&, const auto& c) {
         return le16(test::findBlock(c, 0x13, 1)->data, 6) == 500u;
       }},
      {"record count inflated", [](Document& d) { d.damage.recordCounts[0] = 40; },
       [](const Bytes&, const auto& c) {
         const Bytes& h = test::findBlock(c, 0x13, 1)->data;
         // Offset 6 of the text header says where the record index starts, and the record count is
         // four bytes into an entry.
         return le16(h, le16(h, 6) + 4) == 40u;
       }},
      {"tab count over 32",
       [](Document& d) {
         ParagraphFormat f;
         // The count byte is written as given, although the format has no tabs.
         f.tabCountByte = 33;
         // Formats 2 and 3 exist already, so this one becomes block 4. Its tab count is at 13,
         // which is 11 plus the two extra bytes of version 8.
         d.AddFormat(f);
       },
       [](const Bytes&, const auto& c) { return test::findBlock(c, 0x12, 4)->data[13] == 33u; }},
  };
  for (const Case& c : cases) {
    Document doc = twoParagraphs(8);
    c.damage(doc);
    Bytes file = doc.Serialize();
    // The limit of 20 blocks ends the walk in the cases that make the chain loop.
    std::vector<test::ReadBlock> chain = test::readChain(file, test::chainStart(file), 20);
    EXPECT_TRUE(c.holds(file, chain)) << c.name;
  }
}

// A text cut into more blocks than the text header can index is refused, not written so that
// no reader finds its blocks.
TEST(DocumentTest, RefusesMoreBlocksThanTheTextHeaderCanIndex) {
  Document doc(3);
  doc.content().Paragraph(doc.AddFormat({})).Text(std::string(40000, 'x'));
  // An index entry takes 10 bytes, and offsets in the text header are 16 bits wide. With the
  // paragraph end there are 40001 bytes of text, so blocks of 1 would need about 400000 bytes of
  // index, while blocks of 16 need 2501 entries, or 25010 bytes.
  doc.blocks.textBlockSize = 1;
  EXPECT_THROW(doc.Serialize(), std::length_error);
  doc.blocks.textBlockSize = 16;
  EXPECT_NO_THROW(doc.Serialize());
}

}  // namespace
}  // namespace jw::docwriter
