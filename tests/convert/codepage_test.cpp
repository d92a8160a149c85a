#include "convert/render/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

struct KnownPoint {
  CodePage codePage;
  std::uint8_t byte;
  char32_t expected;
};

class CodePagePoints : public ::testing::TestWithParam<KnownPoint> {};

TEST_P(CodePagePoints, MapsByteToItsCodePoint) {
  const KnownPoint& p = GetParam();
  EXPECT_EQ(ToUnicode(p.codePage, p.byte), p.expected)
      << CodePageName(p.codePage) << " byte 0x" << std::hex << int{p.byte};
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CodePagePoints,
    ::testing::Values(
        // ASCII is shared by all of them.
        KnownPoint{CodePage::k437, 0x41, U'A'}, KnownPoint{CodePage::k1252, 0x7E, U'~'},
        // 437: accented letters, box drawing, Greek and maths, the no-break space last.
        KnownPoint{CodePage::k437, 0x80, 0x00C7}, KnownPoint{CodePage::k437, 0x81, 0x00FC},
        KnownPoint{CodePage::k437, 0x9E, 0x20A7}, KnownPoint{CodePage::k437, 0xB0, 0x2591},
        KnownPoint{CodePage::k437, 0xC5, 0x253C}, KnownPoint{CodePage::k437, 0xE1, 0x00DF},
        KnownPoint{CodePage::k437, 0xE3, 0x03C0}, KnownPoint{CodePage::k437, 0xFB, 0x221A},
        KnownPoint{CodePage::k437, 0xFF, 0x00A0},
        // 850: where it differs from 437.
        KnownPoint{CodePage::k850, 0x81, 0x00FC}, KnownPoint{CodePage::k850, 0x9B, 0x00F8},
        KnownPoint{CodePage::k850, 0x9D, 0x00D8}, KnownPoint{CodePage::k850, 0xB8, 0x00A9},
        KnownPoint{CodePage::k850, 0xD5, 0x0131}, KnownPoint{CodePage::k850, 0xE1, 0x00DF},
        KnownPoint{CodePage::k850, 0xF0, 0x00AD}, KnownPoint{CodePage::k850, 0xF2, 0x2017},
        // 1252: the 0x80 row, its holes, and Latin-1 above.
        KnownPoint{CodePage::k1252, 0x80, 0x20AC}, KnownPoint{CodePage::k1252, 0x81, 0xFFFD},
        KnownPoint{CodePage::k1252, 0x8D, 0xFFFD}, KnownPoint{CodePage::k1252, 0x8F, 0xFFFD},
        KnownPoint{CodePage::k1252, 0x90, 0xFFFD}, KnownPoint{CodePage::k1252, 0x9D, 0xFFFD},
        KnownPoint{CodePage::k1252, 0x93, 0x201C}, KnownPoint{CodePage::k1252, 0x9F, 0x0178},
        KnownPoint{CodePage::k1252, 0xE9, 0x00E9},
        // Latin-1 is the identity, C1 controls included.
        KnownPoint{CodePage::kLatin1, 0x85, 0x0085}, KnownPoint{CodePage::kLatin1, 0xFC, 0x00FC}),
    [](const ::testing::TestParamInfo<KnownPoint>& info) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "%02X", unsigned{info.param.byte});
      return std::string(CodePageName(info.param.codePage)) + "_byte_" + byte;
    });

// A slip in a hand-written table usually shows as one code point written twice.
TEST(CodePage, UpperHalvesMapToDistinctNonAsciiCodePoints) {
  for (const CodePage cp : {CodePage::k437, CodePage::k850, CodePage::k1252, CodePage::kLatin1}) {
    std::set<char32_t> seen;
    int undefined = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const char32_t c = ToUnicode(cp, static_cast<std::uint8_t>(byte));
      EXPECT_GE(c, 0x80u) << CodePageName(cp) << " byte " << byte;
      if (c == 0xFFFD) {
        ++undefined;
      } else {
        EXPECT_TRUE(seen.insert(c).second) << CodePageName(cp) << " byte " << byte;
      }
    }
    EXPECT_EQ(undefined, cp == CodePage::k1252 ? 5 : 0) << CodePageName(cp);
  }
}

TEST(CodePage, ParsesNamesAndAliasesInAnyCase) {
  const std::pair<std::string_view, CodePage> cases[] = {
      {"437", CodePage::k437},           {"cp437", CodePage::k437},
      {"CP437", CodePage::k437},         {"850", CodePage::k850},
      {"cp850", CodePage::k850},         {"1252", CodePage::k1252},
      {"windows-1252", CodePage::k1252}, {"latin1", CodePage::kLatin1},
      {"ISO-8859-1", CodePage::kLatin1},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(ParseCodePage(name), expected) << name;
  }
}

TEST(CodePage, RejectsUnknownNames) {
  for (const std::string_view name : {"", "utf-8", "866", "cp 437", "latin2", "4370"}) {
    EXPECT_EQ(ParseCodePage(name), std::nullopt) << name;
  }
}

TEST(CodePage, ListedNamesParseBackToDistinctCodePages) {
  std::set<CodePage> pages;
  for (const std::string_view name : CodePageNames()) {
    const auto cp = ParseCodePage(name);
    ASSERT_TRUE(cp.has_value()) << name;
    EXPECT_EQ(CodePageName(*cp), name);
    pages.insert(*cp);
  }
  EXPECT_EQ(pages.size(), 4u);
}

TEST(Utf8, EncodesEachLengthAndReplacesNonScalars) {
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'A', "A"},
      {0x00FC, "\xC3\xBC"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [c, expected] : cases) {
    std::string out;
    AppendUtf8(out, c);
    EXPECT_EQ(out, expected) << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace jw::convert
