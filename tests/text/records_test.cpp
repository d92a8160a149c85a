// The control record types, the character attributes and the text codes.
#include <gtest/gtest.h>

#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

using docwriter::Document;

// BaseDocument with format 3 centred.
Bytes CaseDocument(const Records& body, std::string_view text) {
  // The record cases name formats by number: 2 is the format the opening already loaded and 3 is
  // the centred one added here. If BaseDocument gained another format, the new one would get a
  // different number and the cases would name the wrong format, so the number is checked.
  Document doc = BaseDocument();
  docwriter::ParagraphFormat centre;
  centre.alignment = docwriter::Alignment::kCentre;
  EXPECT_EQ(AddFormat(doc, centre), 3);
  doc.SetRawStreams(WithOpening(body), TextBytes(text));
  return doc.Serialize();
}

// Property 12 carries the alignment, 3 for centred. It tells these lines apart from those of a
// right-aligned format, which gives 2.
const Lines kCentreFormat = {"SOOutProperty 13 0 0 0", "SOOutProperty 12 3 0 0",
                             "SOOutParaSpacing 2 240 0 0", "SOOutProperty 21 0 0 0",
                             "SOOutProperty 23 0 0 0"};

// One control record sequence, the characters it owns and the calls it must cause. The fields of a
// record are type, param and value; for ordinary types param is the number of characters in the
// run.
struct RecordCase {
  std::string name;
  Records body;
  std::string text;
  Lines expected;  // after the lines every read starts with
};

std::vector<RecordCase> RecordCases() {
  const std::string a = "SOOutChar 97", b = "SOOutChar 98", c = "SOOutChar 99";
  const std::string end = "SOOutBreak 2 0";
  // Builds a case with a single record whose run is one character. The action must come before
  // 'a', the character the record owns. The record stream then runs out, one more character is
  // still read, and so 'b' comes before the break of kind 2.
  auto acted = [&](std::string name, docwriter::ControlRecord r, Lines action) {
    return RecordCase{std::move(name), {r}, "ab", Concat({action, {a, b, end}})};
  };
  // Heights are divided by 5 with the remainder dropped, and a quotient of 0 gives 24: 5 becomes
  // 1, 4 and 0 become 24, 65535 becomes 13107. Bold, italic and strike switch on for value 1,
  // underline for 1 and 2, and their other values tested report a switch-off even when nothing was
  // on. Type 41 differs: with neither script on, values 0 and 3 report nothing.
  std::vector<RecordCase> cases = {
      acted("LineBreak", {16, 1, 0}, {"SOOutSpecial 4"}),
      acted("OptionalHyphen", {22, 1, 0}, {"SOOutSpecial 7"}),
      acted("PageBreak", {23, 1, 0}, {"SOOutSpecial 3"}),
      acted("NonBreakingSpace", {26, 1, 0}, {"SOOutSpecial 6"}),
      acted("Tab", {42, 1, 0}, {"SOOutSpecial 1"}),
      acted("BoldOn", {34, 1, 1}, {"SOOutProperty 8 2 1 0"}),
      acted("BoldValue0", {34, 1, 0}, {"SOOutProperty 8 2 0 0"}),
      acted("BoldValue2", {34, 1, 2}, {"SOOutProperty 8 2 0 0"}),
      acted("ItalicOn", {35, 1, 1}, {"SOOutProperty 8 3 1 0"}),
      acted("ItalicValue2", {35, 1, 2}, {"SOOutProperty 8 3 0 0"}),
      acted("UnderlineValue1", {36, 1, 1}, {"SOOutProperty 8 4 1 0"}),
      acted("UnderlineValue2", {36, 1, 2}, {"SOOutProperty 8 4 1 0"}),
      acted("UnderlineValue3", {36, 1, 3}, {"SOOutProperty 8 4 0 0"}),
      acted("StrikeOn", {39, 1, 1}, {"SOOutProperty 8 12 1 0"}),
      acted("StrikeValue0", {39, 1, 0}, {"SOOutProperty 8 12 0 0"}),
      acted("Font3", {37, 1, 3}, {"SOOutFontById 3"}),
      acted("Font65535", {37, 1, 0xFFFF}, {"SOOutFontById 65535"}),
      acted("Height120", {38, 1, 120}, {"SOOutCharHeight 24"}),
      acted("Height5", {38, 1, 5}, {"SOOutCharHeight 1"}),
      acted("Height4", {38, 1, 4}, {"SOOutCharHeight 24"}),
      acted("Height0", {38, 1, 0}, {"SOOutCharHeight 24"}),
      acted("Height600", {38, 1, 600}, {"SOOutCharHeight 120"}),
      acted("Height65535", {38, 1, 0xFFFF}, {"SOOutCharHeight 13107"}),
      acted("Superscript", {41, 1, 1}, {"SOOutProperty 8 11 1 0"}),
      acted("Subscript", {41, 1, 2}, {"SOOutProperty 8 10 1 0"}),
      acted("SubscriptFFFF", {41, 1, 0xFFFF}, {"SOOutProperty 8 10 1 0"}),
      acted("ScriptOffWhileClear", {41, 1, 0}, {}),
      acted("ScriptValue3WhileClear", {41, 1, 3}, {}),
      acted("FieldWithoutCode5", {48, 1, 7}, {}),
      acted("FormatAlreadyLoaded", {0x40, 1, 2}, {}),
      // A long run owns `value` characters; any other param of type 0 owns none.
      {"LongRun", {{0, 0xAA, 2}, {16, 0, 0}}, "abc", {a, b, "SOOutSpecial 4", c, end}},
      {"LongRunOfZero", {{0, 0xAA, 0}, {16, 1, 0}}, "ab", {"SOOutSpecial 4", a, b, end}},
      {"Type0WithOtherParam", {{0, 5, 9}, {16, 1, 0}}, "ab", {"SOOutSpecial 4", a, b, end}},
      {"BreakRequest14", {{14, 1, 0}}, "ab", {a, "SOOutBreak 1 0", b, end}},
      {"BreakRequest15", {{15, 1, 0}}, "ab", {a, "SOOutBreak 1 0", b, end}},
  };
  // Bit 0x40 makes a record a format record, whatever bit 0x80 says, so the samples come from 64
  // to 127 and from 192 to 255. The run covers 'a' and the paragraph end. The new format is
  // reported after the break, in front of 'b', and not in the middle of the paragraph.
  for (int type : {64, 65, 100, 127, 192, 0xC5, 255}) {
    cases.push_back({"Format" + std::to_string(type),
                     {{static_cast<std::uint8_t>(type), 2, 3}},
                     "a\rb",
                     Concat({{a, "SOOutBreak 1 0"}, kCentreFormat, {b, end}})});
  }
  // The types that do nothing beyond owning their run.
  const std::pair<int, int> quiet[] = {{1, 13},  {17, 21}, {24, 25}, {27, 33},
                                       {40, 40}, {43, 47}, {49, 63}, {128, 191}};
  // The gaps between these ranges are the types with cases of their own above. 128 to 191 belong
  // here because bit 0x40 is clear in them. The value 0x1234 is not zero, so a type that wrongly
  // acted on its value would show in the trace. A type that gains a meaning must be taken out of
  // its range.
  for (auto [from, to] : quiet)
    for (int type = from; type <= to; ++type)
      cases.push_back({"Quiet" + std::to_string(type),
                       {{static_cast<std::uint8_t>(type), 1, 0x1234}},
                       "ab",
                       {a, b, end}});
  return cases;
}

class RecordTypeTest : public testing::TestWithParam<RecordCase> {};

// ReadStart() stands for the lines that open every read, so a case lists just what its own records
// and characters add.
TEST_P(RecordTypeTest, Trace) {
  const RecordCase& c = GetParam();
  EXPECT_EQ(ReadBody(CaseDocument(c.body, c.text)), Concat({ReadStart(), c.expected}));
}

// GoogleTest needs parameter names that are unique and made of letters, digits and underscores,
// which is why the case names have no spaces.
INSTANTIATE_TEST_SUITE_P(Records, RecordTypeTest, testing::ValuesIn(RecordCases()),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                           return info.param.name;
                         });

struct TextCodeCase {
  const char* name;
  Records body;
  std::string text;
  Lines expected;
};

TEST(TextCodes, Table) {
  const std::string end = "SOOutBreak 2 0";
  // Code 5 is judged by the record whose run it lies in: the same code reports Special 9 under
  // type 48 with value 7 and nothing under type 1. It uses up a place in the run, as the last case
  // shows, where the second code already belongs to the next record. In new texts, a digit or a
  // letter from a to f straight after \x05 would become part of the hex escape.
  const TextCodeCase cases[] = {
      {"13 ends the pass at once, the run goes on after it",
       {{1, 3, 0}},
       "a\rb",
       {"SOOutChar 97", "SOOutBreak 1 0", "SOOutChar 98", end}},
      {"13 under a pending break request",
       {{14, 2, 0}},
       "\rb",
       {"SOOutBreak 1 0", "SOOutChar 98", end}},
      {"9, 10, 12 and other codes below 32 are dropped",
       {{1, 8, 0}},
       "a\tb\nc\f\x01\x1f",
       {"SOOutChar 97", "SOOutChar 98", "SOOutChar 99", end}},
      {"32 to 255 are characters",
       {{1, 4, 0}},
       " ~\x80\xff",
       {"SOOutChar 32", "SOOutChar 126", "SOOutChar 128", "SOOutChar 255", end}},
      {"field 2", {{48, 1, 2}}, "\x05", {"SOOutSpecial 8", end}},
      {"field 4", {{48, 1, 4}}, "\x05", {"SOOutSpecial 10", end}},
      {"field 7", {{48, 1, 7}}, "\x05", {"SOOutSpecial 9", end}},
      {"field 3 reports nothing", {{48, 1, 3}}, "\x05", {end}},
      {"code 5 under another type", {{1, 1, 7}}, "\x05", {end}},
      {"code 5 twice in a field run",
       {{48, 3, 7}},
       "\x05x\x05",
       {"SOOutSpecial 9", "SOOutChar 120", "SOOutSpecial 9", end}},
      {"code 5 after the field record's run",
       {{48, 1, 7}, {1, 1, 0}},
       "\x05\x05",
       {"SOOutSpecial 9", end}},
  };
  for (const TextCodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadBody(CaseDocument(c.body, c.text)), Concat({ReadStart(), c.expected}));
  }
}

// Attribute switches in sequence, and the attributes the next read call reports as in force.
TEST(Attributes, SwitchSequences) {
  struct Case {
    const char* name;
    Records body;  // owning "a\r"; the second read call reads "b"
    Lines firstRead;
    Lines inForceNextCall;
  };
  // Switching on flips the attribute's bit while the report always says 1, so two switch-ons
  // report twice and leave nothing in force. Records with param 0 own no characters, so the record
  // after them acts before 'a' is read. Superscript and subscript exclude each other, and the
  // switch-off of the old one is reported before the new one. That is why the last case can hold
  // just one of the two.
  const Case cases[] = {
      {"two switch-ons in a row flip the bit back",
       {{34, 0, 1}, {34, 2, 1}},
       {"SOOutProperty 8 2 1 0", "SOOutProperty 8 2 1 0"},
       {}},
      {"switch-off while clear is still reported", {{34, 2, 0}}, {"SOOutProperty 8 2 0 0"}, {}},
      {"underline value 2 sets the bit",
       {{36, 2, 2}},
       {"SOOutProperty 8 4 1 0"},
       {"SOOutProperty 8 4 1 0"}},
      {"bold value 2 clears the bit",
       {{34, 0, 1}, {34, 2, 2}},
       {"SOOutProperty 8 2 1 0", "SOOutProperty 8 2 0 0"},
       {}},
      {"superscript ends subscript",
       {{41, 0, 2}, {41, 2, 1}},
       {"SOOutProperty 8 10 1 0", "SOOutProperty 8 10 0 0", "SOOutProperty 8 11 1 0"},
       {"SOOutProperty 8 11 1 0"}},
      {"subscript ends superscript",
       {{41, 0, 1}, {41, 2, 0xFFFF}},
       {"SOOutProperty 8 11 1 0", "SOOutProperty 8 11 0 0", "SOOutProperty 8 10 1 0"},
       {"SOOutProperty 8 10 1 0"}},
      {"script off clears superscript",
       {{41, 0, 1}, {41, 2, 0}},
       {"SOOutProperty 8 11 1 0", "SOOutProperty 8 11 0 0"},
       {}},
      {"script off clears subscript",
       {{41, 0, 2}, {41, 2, 7}},
       {"SOOutProperty 8 10 1 0", "SOOutProperty 8 10 0 0"},
       {}},
      {"second superscript flips it off",
       {{41, 0, 1}, {41, 2, 1}},
       {"SOOutProperty 8 11 1 0", "SOOutProperty 8 11 1 0"},
       {}},
      {"in force in the order 0x01 0x02 0x04 0x08 0x10 0x20",
       {{39, 0, 1}, {41, 0, 2}, {36, 0, 1}, {35, 0, 1}, {34, 2, 1}},
       {"SOOutProperty 8 12 1 0", "SOOutProperty 8 10 1 0", "SOOutProperty 8 4 1 0",
        "SOOutProperty 8 3 1 0", "SOOutProperty 8 2 1 0"},
       {"SOOutProperty 8 2 1 0", "SOOutProperty 8 3 1 0", "SOOutProperty 8 4 1 0",
        "SOOutProperty 8 12 1 0", "SOOutProperty 8 10 1 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host(CaseDocument(c.body, "a\rb"));
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Section(), 0);
    // Drops the section start and font table lines, so the trace begins with the read itself.
    host.ClearTrace();
    host.Read();
    EXPECT_EQ(host.trace(), Concat({ReadStart(), c.firstRead, {"SOOutChar 97", "SOOutBreak 1 0"}}));
    host.ClearTrace();
    // The first call returned at the paragraph break. This one starts with the records used up, so
    // 'b' is the one character still read before the break of kind 2.
    host.Read();
    // The attributes in force stand between the font and the paragraph format, so the opening
    // lines are put together here instead of being taken from ReadStart().
    EXPECT_EQ(host.trace(), Concat({{"SOOutCharHeight 24", "SOOutFontById 0"},
                                    c.inForceNextCall,
                                    DefaultFormatLines(),
                                    {"SOOutChar 98", "SOOutBreak 2 0"}}));
  }
}

}  // namespace
}  // namespace jw::test
