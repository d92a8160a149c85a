// The progress bar's line at the widths terminals have: it must never reach the last column (the
// terminal would wrap it, and each redraw would add a line), and a file name must never reach
// the terminal as control bytes.
#include "tools/jwconvert/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "convert/service/byte_text.h"

namespace jw::jwconvert {
namespace {

// The most columns a terminal can give `line`: a character outside ASCII is at most two wide.
std::size_t MostColumns(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      ++columns;
    else if ((byte & 0xC0) != 0x80)
      columns += 2;
  }
  return columns;
}

bool HoldsControlBytes(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

TEST(ProgressLine, FitsEveryWidthWithoutControlBytes) {
  const std::string_view names[] = {
      "",
      "a.jw",
      "archive/1991/letters/a-rather-long-directory-name/LETTER-TO-THE-HARBOUR-MASTER.JW",
      "Briefe/K\xC3\xB6ln/\xE6\x9D\xB1\xE4\xBA\xAC-\xE6\x9D\xB1\xE4\xBA\xAC-\xE6\x9D\xB1.jw",
      "evil\x1B]0;owned\x07\x1B[2J\xC2\x9B"
      "31m.jw",
      "latin1-\xE9t\xE9-\xFF\xC3.jw",
  };
  const std::pair<std::size_t, std::size_t> counts[] = {{0, 2}, {7, 40}, {999999, 1000000}};
  for (std::size_t columns = 0; columns <= 200; ++columns) {
    for (const auto name : names) {
      for (const auto& [done, total] : counts) {
        SCOPED_TRACE(testing::Message() << columns << " columns, " << done << "/" << total << ", "
                                        << convert::EscapeControlBytes(name));
        const std::string line = ProgressLine(done, total, name, columns);
        EXPECT_LT(MostColumns(line), std::max<std::size_t>(columns, 1)) << line;
        EXPECT_FALSE(HoldsControlBytes(line)) << convert::EscapeControlBytes(line);
        EXPECT_TRUE(convert::IsValidUtf8(line)) << convert::EscapeControlBytes(line);
      }
    }
  }
}

TEST(ProgressLine, GivesWayFromTheNameToTheBarToTheCounts) {
  const std::string name = "archive/letters/document-0997.jw";
  struct Case {
    std::size_t columns;
    std::string line;
  };
  const Case cases[] = {
      {120, "[#########                     ] 997/3000 archive/letters/document-0997.jw"},
      {50, "[#####            ] 997/3000 .../document-0997.jw"},
      {30, "[#####             ] 997/3000"},
      {22, "[###       ] 997/3000"},
      {21, "997/3000"},
      {6, "997/3"},
      {1, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(ProgressLine(997, 3000, name, c.columns), c.line);
  }
}

TEST(ProgressLine, FillsTheBarWithTheShareDone) {
  EXPECT_EQ(ProgressLine(0, 4, "", 80), "[" + std::string(30, ' ') + "] 0/4");
  EXPECT_EQ(ProgressLine(2, 4, "", 80),
            "[" + std::string(15, '#') + std::string(15, ' ') + "] 2/4");
  EXPECT_EQ(ProgressLine(4, 4, "", 80), "[" + std::string(30, '#') + "] 4/4");
}

TEST(ProgressLine, ShowsANameAsItsCharactersOrItsEscapedBytes) {
  const auto shownName = [](std::string_view name, std::size_t columns) {
    const std::string line = ProgressLine(1, 2, name, columns);
    const std::size_t counts = line.find("] 1/2");
    return counts == std::string::npos || line.size() < counts + 6 ? std::string()
                                                                   : line.substr(counts + 6);
  };
  EXPECT_EQ(shownName("K\xC3\xB6ln.jw", 80), "K\xC3\xB6ln.jw");
  EXPECT_EQ(shownName("bell\x07-\xFF\xC3.jw", 80), "bell\\x07-\\xff\\xc3.jw");
  // Twelve ideographs, two columns each, in the 20 columns a 44-column line leaves the name:
  // whole characters are cut, never bytes of one.
  std::string ideographs;
  for (int i = 0; i < 12; ++i) ideographs += "\xE6\x9D\xB1";
  std::string lastEight = "...";
  for (int i = 0; i < 8; ++i) lastEight += "\xE6\x9D\xB1";
  EXPECT_EQ(shownName(ideographs, 44), lastEight);
}

}  // namespace
}  // namespace jw::jwconvert
