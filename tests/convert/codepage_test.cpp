/*
 * Checks the code page decoding tables at three levels: single known bytes, properties that hold
 * across a whole table, and the lookups that lead from a name or number to a code page. The
 * property tests loop over kCodePages, so a page added there is covered without a new case, while
 * the known points and the name lists are written out by hand. Tables come through ToUnicode or
 * DecodingTableOf, and 0xFFFD stands for a byte without a character. The last test covers the
 * UTF-8 encoder, which has to cope with code points that are not valid scalars.
 */
#include "convert/render/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/render/codepage_iconv.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

// One expected decoding. A byte the code page leaves undefined is listed with 0xFFFD, as 0x81 of
// 1252 is.
struct KnownPoint {
  CodePage codePage;
  std::uint8_t byte;
  char32_t expected;
};

class CodePagePoints : public ::testing::TestWithParam<KnownPoint> {};

TEST_P(CodePagePoints, MapsByteToItsCodePoint) {
  const KnownPoint& p = GetParam();
  // The braces widen the byte to int, since a std::uint8_t would be streamed as a character and
  // not as hex digits.
  EXPECT_EQ(ToUnicode(p.codePage, p.byte), p.expected)
      << CodePageName(p.codePage) << " byte 0x" << std::hex << int{p.byte};
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CodePagePoints,
    ::testing::Values(
        // The documents' ASCII, even where iconv's DOS 864 has an Arabic percent sign.
        KnownPoint{CodePage::Of(437), 0x41, U'A'}, KnownPoint{CodePage::Of(1252), 0x7E, U'~'},
        KnownPoint{CodePage::Of(864), 0x25, U'%'},

        KnownPoint{CodePage::Of(437), 0x80, 0x00C7}, KnownPoint{CodePage::Of(437), 0x81, 0x00FC},
        KnownPoint{CodePage::Of(437), 0x9E, 0x20A7}, KnownPoint{CodePage::Of(437), 0xB0, 0x2591},
        KnownPoint{CodePage::Of(437), 0xE1, 0x00DF}, KnownPoint{CodePage::Of(437), 0xFF, 0x00A0},

        KnownPoint{CodePage::Of(850), 0x9B, 0x00F8}, KnownPoint{CodePage::Of(850), 0xD5, 0x0131},
        KnownPoint{CodePage::Of(852), 0x8B, 0x0151}, KnownPoint{CodePage::Of(852), 0xA5, 0x0105},
        KnownPoint{CodePage::Of(866), 0x80, 0x0410}, KnownPoint{CodePage::Of(866), 0xF0, 0x0401},
        KnownPoint{CodePage::Of(737), 0x80, 0x0391}, KnownPoint{CodePage::Of(862), 0x80, 0x05D0},

        KnownPoint{CodePage::Of(1252), 0x80, 0x20AC}, KnownPoint{CodePage::Of(1252), 0x81, 0xFFFD},
        KnownPoint{CodePage::Of(1252), 0x9D, 0xFFFD}, KnownPoint{CodePage::Of(1252), 0x9F, 0x0178},
        KnownPoint{CodePage::Of(1250), 0xF5, 0x0151}, KnownPoint{CodePage::Of(1251), 0xC0, 0x0410},
        // Decoders that wait for an accent to combine with still give each letter alone, and
        // the accents themselves.
        KnownPoint{CodePage::Of(1255), 0xE0, 0x05D0}, KnownPoint{CodePage::Of(1258), 0xE1, 0x00E1},
        KnownPoint{CodePage::Of(1258), 0xCC, 0x0300}, KnownPoint{CodePage::Of(1258), 0xEC, 0x0301},

        KnownPoint{CodePage::Of(28591), 0x85, 0x0085},
        KnownPoint{CodePage::Of(28591), 0xFC, 0x00FC},
        KnownPoint{CodePage::Of(28592), 0xF5, 0x0151},
        KnownPoint{CodePage::Of(28605), 0xA4, 0x20AC},
        KnownPoint{CodePage::Of(28606), 0xBA, 0x0219},
        KnownPoint{CodePage::Of(28601), 0xA1, 0x0E01},
        KnownPoint{CodePage::Of(28601), 0xDB, 0xFFFD}),
    [](const auto& info) {
      // Two hex digits and the terminating null.
      char byte[3];
      std::snprintf(byte, sizeof byte, "%02X", info.param.byte);
      std::string name = std::string(CodePageName(info.param.codePage)) + "_byte_" + byte;
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so hyphens
      // are replaced. The names must also be unique, which holds as long as no code page and byte
      // pair is listed twice.
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// A table read wrongly (the wrong width, an offset, a decoder's state carried into the next
// byte) shows as code points written twice, or as ASCII in the upper half.
TEST(CodePage, UpperHalvesMapToDistinctNonAsciiCodePoints) {
  for (const CodePage cp : kCodePages) {
    std::set<char32_t> seen;
    int undefined = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const char32_t c = ToUnicode(cp, static_cast<std::uint8_t>(byte));
      EXPECT_GE(c, 0x80u) << CodePageName(cp) << " byte " << byte;
      // Undefined bytes all share 0xFFFD, so they are counted and kept out of the set, where the
      // second one would look like a duplicate.
      if (c == 0xFFFD) {
        ++undefined;
      } else {
        EXPECT_TRUE(seen.insert(c).second) << CodePageName(cp) << " byte " << byte;
      }
    }
    // Fewer than half of the 128 upper bytes may be undefined, so a table that is mostly
    // replacement characters fails even where no exact count is known.
    EXPECT_LT(undefined, 64) << CodePageName(cp);
    // The exact number of undefined bytes for three pages; -1 means that only the bound above
    // applies.
    const int expected = cp == CodePage::Of(1252)                               ? 5
                         : cp == CodePage::Of(437) || cp == CodePage::Of(28591) ? 0
                                                                                : -1;
    if (expected >= 0) {
      EXPECT_EQ(undefined, expected) << CodePageName(cp);
    }
  }
}

TEST(CodePage, AsciiIsAsciiInEveryCodePage) {
  for (const CodePage cp : kCodePages) {
    const DecodingTable& table = DecodingTableOf(cp);
    for (char32_t byte = 0; byte < 0x80; ++byte) {
      ASSERT_EQ(table[byte], byte) << CodePageName(cp) << " byte " << static_cast<int>(byte);
    }
  }
}

// Built once per code page: every thread that asks at once gets the one table.
TEST(CodePage, TablesAreBuiltOnceWhoeverAsks) {
  // Sized before any thread starts and not resized afterwards, because each thread holds a
  // reference to its own element. As no two threads share an element, the writes need no lock.
  std::vector<std::array<const DecodingTable*, kCodePageCount>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&tables = seen[t], t] {
      for (std::size_t i = 0; i < kCodePageCount; ++i) {
        // Each thread starts at another code page, so that first uses meet.
        const std::size_t page = (i + 5 * t) % kCodePageCount;
        // The address is kept, not the contents: two equal tables built separately would still
        // fail the comparison below.
        tables[page] = &DecodingTableOf(kCodePages[page]);
      }
    });
  }
  // Joining comes before the comparison, so that every thread's writes are finished and visible
  // here.
  for (auto& thread : threads) thread.join();
  for (const auto& tables : seen) EXPECT_EQ(tables, seen.front());
}

TEST(CodePage, ACodePageIconvCannotOpenIsAnErrorNamingIt) {
  try {
    DecodeUpperHalfWithIconv("NO-SUCH-CODE-PAGE");
    // Reached only if the call above returns without throwing.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("iconv cannot open NO-SUCH-CODE-PAGE"), std::string::npos)
        << e.what();
  }
}

TEST(CodePage, ParsesNamesAndAliasesInAnyCase) {
  const std::pair<std::string_view, std::uint16_t> cases[] = {
      {"437", 437},           {"cp437", 437},         {"CP437", 437},         {"ibm437", 437},
      {"850", 850},           {"cp850", 850},         {"852", 852},           {"Cp852", 852},
      {"IBM852", 852},        {"866", 866},           {"cp737", 737},         {"ibm869", 869},
      {"1252", 1252},         {"windows-1252", 1252}, {"1250", 1250},         {"cp1250", 1250},
      {"Windows-1258", 1258}, {"latin1", 28591},      {"ISO-8859-1", 28591},  {"iso8859-1", 28591},
      {"iso-8859-2", 28592},  {"ISO8859-2", 28592},   {"latin2", 28592},      {"latin5", 28599},
      {"latin9", 28605},      {"LATIN10", 28606},     {"iso-8859-11", 28601},
  };
  for (const auto& [name, number] : cases) {
    const auto page = ParseCodePage(name);
    // Stops the test here on a failed parse, because the next line dereferences the optional.
    ASSERT_TRUE(page.has_value()) << name;
    EXPECT_EQ(page->number(), number) << name;
  }
}

TEST(CodePage, RejectsUnknownNames) {
  // Near misses: a known number with a digit too many, a prefix alone, two aliases joined by a
  // space, which a plain substring search of an alias list could accept, and 28591, which is a
  // page's number but not one of its names.
  for (const std::string_view name : {"", "utf-8", "858", "cp 437", "iso-8859-12", "latin11",
                                      "4370", "cp437 ibm437", "ibm", "28591"}) {
    EXPECT_EQ(ParseCodePage(name), std::nullopt) << name;
  }
}

// A name shared by two rows would make one of them unreachable by that name.
TEST(CodePage, EveryNameAndAliasNamesOneCodePage) {
  std::set<std::string_view> names;
  for (const CodePage page : kCodePages) {
    EXPECT_TRUE(names.insert(page.name()).second) << page.name();
    std::string_view aliases = page.entry().aliases;
    while (!aliases.empty()) {
      // Aliases are separated by single spaces. With "cp437 ibm437" the first pass takes "cp437"
      // and removes 6 characters. The second finds no space, so substr takes the remaining 6, and
      // the min below keeps the removal at 6 instead of 7, leaving the list empty.
      const std::string_view alias = aliases.substr(0, aliases.find(' '));
      EXPECT_TRUE(names.insert(alias).second) << alias;
      EXPECT_EQ(ParseCodePage(alias), page) << alias;
      aliases.remove_prefix(std::min(aliases.size(), alias.size() + 1));
    }
  }
}

TEST(CodePage, ListedNamesAndNumbersGiveTheirCodePagesBack) {
  // Collects distinct pages: if two listed names led to the same page, the set would end up
  // smaller than kCodePageCount.
  std::set<CodePage> pages;
  ASSERT_EQ(CodePageNames().size(), kCodePageCount);
  for (const std::string_view name : CodePageNames()) {
    const auto cp = ParseCodePage(name);
    ASSERT_TRUE(cp.has_value()) << name;
    EXPECT_EQ(CodePageName(*cp), name);
    EXPECT_EQ(CodePage::FromNumber(cp->number()), cp) << name;
    pages.insert(*cp);
  }
  EXPECT_EQ(pages.size(), kCodePageCount);
  // The last number is 65973, whose low 16 bits are 437. It would be found if the lookup cut its
  // argument to 16 bits before comparing.
  for (const std::uint64_t number : {0u, 1u, 858u, 28602u, 65001u, 437u + 65536u}) {
    EXPECT_EQ(CodePage::FromNumber(number), std::nullopt) << number;
  }
}

TEST(Utf8, EncodesEachLengthAndReplacesNonScalars) {
  // One case for each encoded length from one to four bytes, then a surrogate and the first value
  // past 0x10FFFF, both of which come out as the three bytes of U+FFFD.
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'A', "A"},
      {0x00FC, "\xC3\xBC"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [c, expected] : cases) {
    // A fresh string for each case, since AppendUtf8 adds to what is already there.
    std::string out;
    AppendUtf8(out, c);
    EXPECT_EQ(out, expected) << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace jw::convert
