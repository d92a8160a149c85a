// A price list on left, right, decimal and centre stops with a dot leader, its rows the lines of
// one paragraph as the samples type them, written by jwmake and converted by jwconvert as a user
// would: laid out as text its columns stand where its stops are, and in Markdown cmark-gfm and
// pandoc read a table of the document's cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/run_process.h"

namespace jw {
namespace {

// A 6.5 in text width in Courier: 65 columns. The stops are at columns 15 (left), 35 (right,
// dots), 50 (decimal) and 60 (centre).
constexpr char kMarkup[] =
    ".page left=1in right=1in\n"
    ".font Courier code=0x05\n"
    ".format align=center after=6pt\n"
    "{b}Spring price list{/b}\n"
    "\n"
    ".format tabs=L1.5in,R3.5in.,D5in,C6in\n"
    "{b}Item{/b}{tab}{b}Size{/b}{tab}{b}Pack{/b}{tab}{b}Price{/b}{tab}{b}Note{/b}{br}\n"
    "Rope, manila{tab}50 m{tab}1{tab}24.80{tab}new{br}\n"
    "Shackle{tab}10 mm{tab}12{tab}3.15{tab}on sale{br}\n"
    "Fender, round{tab}40 cm{tab}100{tab}118.00{tab}old\n"
    "\n"
    ".format align=right\n"
    "Prices include delivery.\n";

struct Row {
  std::string item, size, pack, price, note;
};
const std::vector<Row> kRows = {{"Item", "Size", "Pack", "Price", "Note"},
                                {"Rope, manila", "50 m", "1", "24.80", "new"},
                                {"Shackle", "10 mm", "12", "3.15", "on sale"},
                                {"Fender, round", "40 cm", "100", "118.00", "old"}};

class PriceList : public Cli {
 protected:
  fs::path Make() {
    const fs::path markup = WriteText("prices.jwm", kMarkup);
    const fs::path doc = dir_ / "prices.jw";
    const auto r = RunProcess({JWMAKE_PATH, "-o", doc.string(), markup.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return doc;
  }
  std::string Convert(const std::vector<std::string>& args) {
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST_F(PriceList, LaidOutItsColumnsStandAtTheStops) {
  const auto lines = Lines(Convert({"-t", "text", "--layout", Make().string()}));
  ASSERT_EQ(lines.size(), kRows.size() + 2) << ::testing::PrintToString(lines);
  // Centred and right-aligned in the 65 columns.
  EXPECT_EQ(lines[0], std::string(24, ' ') + "Spring price list");
  EXPECT_EQ(lines.back(), std::string(65 - 24, ' ') + "Prices include delivery.");
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const std::string& line = lines[i + 1];
    const Row& row = kRows[i];
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find(row.item), 0u);
    EXPECT_EQ(line.find(row.size), 15u);
    // Ends at the right stop, dots from the size up to it.
    const std::size_t pack = line.find(row.pack, 15 + row.size.size());
    EXPECT_EQ(pack + row.pack.size(), 35u);
    EXPECT_EQ(line.substr(15 + row.size.size(), pack - 15 - row.size.size()),
              std::string(pack - 15 - row.size.size(), '.'));
    // The decimal point at the decimal stop; a price without one ends there.
    const std::size_t price = line.find(row.price, 35);
    const std::size_t point = row.price.find('.');
    EXPECT_EQ(price + (point != std::string::npos ? point : row.price.size()), 50u);
    // Centred on the centre stop.
    EXPECT_EQ(line.rfind(row.note), 60 - row.note.size() / 2);
    EXPECT_EQ(line.size(), 60 - row.note.size() / 2 + row.note.size());
  }
}

// The letter sample types its price list the same way, indented half an inch: items at column 5,
// sizes at the left stop at 30, prices ending at the right stop at 50.
TEST_F(PriceList, TheLetterSampleLinesUpItsPrices) {
  const auto lines =
      Lines(Convert({"--layout", (fs::path(JW_SOURCE_DIR) / "samples/letter.jw").string()}));
  const std::vector<Row> rows = {{"Item", "Size", "", "Price", ""},
                                 {"Rope, manila", "50 m", "", "24.80", ""},
                                 {"Shackle, galvanised", "10 mm", "", "3.15", ""},
                                 {"Fender, round", "40 cm", "", "18.00", ""}};
  for (const Row& row : rows) {
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(row.item) != std::string::npos;
    });
    ASSERT_NE(line, lines.end()) << row.item;
    EXPECT_EQ(line->find(row.item), 5u) << *line;
    EXPECT_EQ(line->find(row.size), 30u) << *line;
    EXPECT_TRUE(line->ends_with("." + row.price)) << *line;
    EXPECT_EQ(line->size(), 50u) << *line;
  }
}

constexpr const char* kCmark = "/usr/bin/cmark-gfm";
constexpr const char* kPandoc = "/usr/bin/pandoc";

TEST_F(PriceList, InMarkdownCmarkGfmReadsATableOfItsCells) {
  if (access(kCmark, X_OK) != 0) GTEST_SKIP() << kCmark << " is not installed";
  const fs::path md = dir_ / "prices.md";
  Convert({"-o", md.string(), Make().string()});
  const auto html = RunProcess({kCmark, "-e", "table", md.string()});
  ASSERT_EQ(html.exitCode, 0) << html.err;
  std::string expected =
      "<table>\n<thead>\n<tr>\n<th><strong>Item</strong></th>\n<th><strong>Size</strong></th>\n"
      "<th align=\"right\"><strong>Pack</strong></th>\n"
      "<th align=\"right\"><strong>Price</strong></th>\n"
      "<th align=\"center\"><strong>Note</strong></th>\n</tr>\n</thead>\n<tbody>\n";
  for (std::size_t i = 1; i < kRows.size(); ++i) {
    const Row& row = kRows[i];
    expected += "<tr>\n<td>" + row.item + "</td>\n<td>" + row.size + "</td>\n<td align=\"right\">" +
                row.pack + "</td>\n<td align=\"right\">" + row.price +
                "</td>\n<td align=\"center\">" + row.note + "</td>\n</tr>\n";
  }
  expected += "</tbody>\n</table>\n";
  EXPECT_NE(html.out.find(expected), std::string::npos) << html.out;
  EXPECT_NE(html.out.find("<p><strong>Spring price list</strong></p>\n<table>"), std::string::npos);
  EXPECT_NE(html.out.find("</table>\n<p>Prices include delivery.</p>"), std::string::npos);
}

// Pandoc reads the table with both its Markdown readers, every cell in its column.
TEST_F(PriceList, InMarkdownPandocReadsATableOfItsCells) {
  if (access(kPandoc, X_OK) != 0) GTEST_SKIP() << kPandoc << " is not installed";
  const fs::path md = dir_ / "prices.md";
  Convert({"-o", md.string(), Make().string()});
  for (const char* reader : {"gfm", "markdown"}) {
    SCOPED_TRACE(reader);
    const auto native = RunProcess({kPandoc, "-f", reader, "-t", "native", md.string()});
    ASSERT_EQ(native.exitCode, 0) << native.err;
    const std::string& out = native.out;
    const std::size_t table = out.find("Table");
    ASSERT_NE(table, std::string::npos) << out;
    // The columns' alignments, then the cells row by row in the document's order.
    std::size_t at = table;
    for (const char* alignment :
         {"AlignDefault", "AlignDefault", "AlignRight", "AlignRight", "AlignCenter"}) {
      at = out.find(alignment, at);
      ASSERT_NE(at, std::string::npos) << alignment << "\n" << out;
      ++at;
    }
    for (const Row& row : kRows) {
      for (const std::string& cell : {row.item, row.size, row.pack, row.price, row.note}) {
        const std::string word = "Str \"" + cell.substr(0, cell.find(' ')) + "\"";
        at = out.find(word, at);
        ASSERT_NE(at, std::string::npos) << word << "\n" << out;
      }
    }
  }
}

}  // namespace
}  // namespace jw
