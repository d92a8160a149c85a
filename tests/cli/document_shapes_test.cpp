// Documents shaped the way real files are, written by jwmake from one small markup and converted
// by jwconvert to every format. Every shape is a complete, valid document: its conversion is ok,
// its text is the text its records own (never the characters no record owns, which the filter
// still reports once as the record stream runs out), and its trace is the filter's own reading.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/run_process.h"
#include "filter/storage/stream_position.h"
#include "host/host_stream.h"
#include "host/text_stream_blocks.h"
#include "tests/support/recording_host.h"

namespace jw {
namespace {

constexpr char kMarkup[] =
    ".font Courier code=0x05\n"
    ".font Times code=0x22\n"
    ".format tabs=L2in\n"
    "{b}Shapes{/b}{tab}of real files\n"
    "\n"
    ".format left=0.5in after=6pt\n"
    "A paragraph in {font Times}{i}another font{/i}{font Courier}, with a rule{br}\n"
    "========================================{br}\n"
    "long enough to cross blocks.\n"
    "\n"
    "Last line.\n";

// What -t text makes of the characters the records own.
constexpr char kOwnedText[] =
    "Shapes\tof real files\n"
    "A paragraph in another font, with a rule\n"
    "========================================\n"
    "long enough to cross blocks.\n"
    "Last line.\n";

// Text after the last record's run. Its first character, which the filter reports as the
// record stream runs out, appears nowhere in the markup.
constexpr char kUnowned[] = "~ owned by no record";

// Which of the two streams the reading used up: both, or one with the other left over.
enum class Ends { kTogether, kRecordsFirst, kTextFirst };

struct Shape {
  std::string name;
  std::vector<std::string> options;  // jwmake's
  Ends ends;
  unsigned layout = 3;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

std::vector<Shape> SingleShapes() {
  return {
      {"Plain", {}, Ends::kTogether},
      {"TrailingText", {"--trailing-text", kUnowned}, Ends::kRecordsFirst},
      {"TrailingSwitches", {"--trailing-records", "{b}{i}{font Times}{size 10}"}, Ends::kTogether},
      {"RunPastTheEnd", {"--trailing-records", "{run 5}"}, Ends::kTextFirst},
      {"RecordsAfterALongRunPastTheEnd",
       {"--trailing-records", "{i}{run 300}{/i}{font 0}"},
       Ends::kTextFirst},
      // The reading ends in the first of them; the other two, one of them empty, stay unread.
      {"UnreachedRecordBlocks",
       {"--trailing-records", "{/b}{run 3}{i}{/i}", "--trailing-record-blocks", "2,2,0"},
       Ends::kTextFirst},
      {"EmptyRecordBlocksAtTheEnd", {"--trailing-record-blocks", "0,0"}, Ends::kTogether},
      {"SwitchesAndAnEmptyBlockBeforeTrailingText",
       {"--trailing-records", "{b}{font Times}", "--trailing-record-blocks", "1,0",
        "--trailing-text", kUnowned},
       Ends::kRecordsFirst},
      {"EmptyRecordBlocks", {"--record-blocks", "3,0,4,0,0,2"}, Ends::kTogether},
      {"BlocksCutInsideParagraphs",
       {"--text-blocks", "10,1,7,0,30", "--record-blocks", "5,1,2"},
       Ends::kTogether},
      {"NoRuns", {"--no-runs"}, Ends::kTogether},
      {"RecordsFirst",
       {"--block-order", "records-first", "--text-block-size", "16", "--records-per-block", "5"},
       Ends::kTogether},
      {"Interleaved",
       {"--block-order", "interleaved", "--text-block-size", "16", "--records-per-block", "5"},
       Ends::kTogether},
  };
}

// Every block order with each shape that moves the end of a stream or the coding, in the layout
// versions whose headers differ.
std::vector<Shape> Combinations() {
  const std::vector<std::pair<std::string, std::string>> orders = {
      {"TextFirst", "text-first"},
      {"RecordsFirst", "records-first"},
      {"Interleaved", "interleaved"}};
  const std::vector<Shape> shapes = {
      {"TrailingText", {"--trailing-text", kUnowned}, Ends::kRecordsFirst},
      {"TrailingRecords",
       {"--trailing-records", "{/b}{run 3}{i}", "--trailing-record-blocks", "1,1,0"},
       Ends::kTextFirst},
      {"EmptyRecordBlocks", {"--record-blocks", "3,0,4,0,0,2"}, Ends::kTogether},
      {"NoRuns", {"--no-runs"}, Ends::kTogether},
  };
  std::vector<Shape> all;
  for (const auto& [orderName, order] : orders) {
    for (const Shape& shape : shapes) {
      for (unsigned layout : {0u, 3u, 8u}) {
        Shape s = shape;
        s.name = orderName + "_" + shape.name + "_V" + std::to_string(layout);
        s.options.insert(s.options.end(), {"--block-order", order, "--text-block-size", "16",
                                           "--records-per-block", "5"});
        s.layout = layout;
        all.push_back(std::move(s));
      }
    }
  }
  return all;
}

struct Format {
  const char* name;
  const char* extension;
};
constexpr Format kFormats[] = {{"text", "txt"},   {"markdown", "md"}, {"html", "html"},
                               {"rtf", "rtf"},    {"docx", "docx"},   {"odt", "odt"},
                               {"trace", "trace"}};

// The filter's own reading, through a host that records its calls: the trace up to the first
// break of kind 2, where a host stops, and which stream it used up.
struct FilterReading {
  std::string trace;
  Ends ends = Ends::kTogether;
};

FilterReading ReadWithTheFilter(const std::vector<std::uint8_t>& bytes) {
  test::RecordingHost host(bytes,
                           test::RecordingHost::WithPolicy(test::BreakPolicy::kContinueParagraphs));
  FilterReading reading;
  if (host.Open() != 0 || host.Section() != 0 || !host.ReadToEnd()) {
    ADD_FAILURE() << "the filter does not read the document to its end";
    return reading;
  }
  for (const std::string& line : host.trace()) reading.trace += line + "\n";

  const test::Position saved = host.Save();
  StreamPosition position;
  std::memcpy(&position, saved.data(), sizeof position);
  host::MemoryStream stream(bytes);
  const auto extent = host::TextStreamBlocks::Open(stream);
  if (!extent) {
    ADD_FAILURE() << "no text header";
    return reading;
  }
  const bool textUsedUp = position.textBlockNumber >= extent->textBlockCount();
  const bool recordsUsedUp = position.recordBlockNumber >= extent->recordBlockCount();
  if (textUsedUp && recordsUsedUp) {
    reading.ends = Ends::kTogether;
  } else if (recordsUsedUp) {
    reading.ends = Ends::kRecordsFirst;
  } else if (textUsedUp) {
    reading.ends = Ends::kTextFirst;
  } else {
    ADD_FAILURE() << "the reading used up neither stream";
  }
  return reading;
}

class DocumentShapes : public Cli, public ::testing::WithParamInterface<Shape> {
 protected:
  // The markup written with `options` into <dir>/doc.jw: the shaped and the plain document share
  // their file name, which HTML and RTF take for the title, and their modification time, which
  // their metadata carry.
  fs::path Make(const std::string& dir, std::vector<std::string> options, unsigned layout) {
    const fs::path markup = WriteText("doc.jwm", kMarkup);
    const fs::path doc = dir_ / dir / "doc.jw";
    fs::create_directories(doc.parent_path());
    options.insert(options.begin(), {JWMAKE_PATH, "--layout", std::to_string(layout), "-o",
                                     doc.string(), markup.string()});
    const auto r = RunProcess(options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    SetModified(doc, 736511400);  // 1993-05-04 10:30:00 UTC
    return doc;
  }

  // Converts `doc` to `format` with a report, expecting a complete conversion; the output.
  std::string Convert(const fs::path& doc, const Format& format,
                      const std::vector<std::string>& extra = {}) {
    const std::string stem = std::to_string(++conversions_) + "." + format.extension;
    const fs::path out = dir_ / "out" / stem;
    const fs::path report = dir_ / "reports" / (stem + ".jsonl");
    fs::create_directories(out.parent_path());
    fs::create_directories(report.parent_path());
    std::vector<std::string> args = {"-t",         format.name, "-o",
                                     out.string(), "--report",  report.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(doc.string());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto line = nlohmann::json::parse(Read(report), nullptr, false);
    EXPECT_TRUE(line.is_object()) << "no report";
    if (line.is_object()) {
      EXPECT_EQ(line.value("status", ""), "ok") << line.dump();
    }
    return Read(out);
  }

  static std::vector<std::uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  int conversions_ = 0;
};

using CompleteInEveryFormat = DocumentShapes;
using SalvageAddsNothing = DocumentShapes;

TEST_P(CompleteInEveryFormat, TheOwnedTextAndTheFiltersTrace) {
  const Shape& shape = GetParam();
  const fs::path doc = Make("shaped", shape.options, shape.layout);
  const fs::path plain = Make("plain", {}, shape.layout);
  const FilterReading reading = ReadWithTheFilter(Bytes(doc));
  EXPECT_EQ(reading.ends, shape.ends) << "the document does not have the shape it is meant to";
  if (shape.ends == Ends::kRecordsFirst) {
    const std::string reported = "SOOutChar " + std::to_string(kUnowned[0]) + "\nSOOutBreak 2 0\n";
    EXPECT_TRUE(reading.trace.ends_with(reported))
        << "the filter reports the first character no record owns, then the end";
  }
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string out = Convert(doc, format);
    if (std::strcmp(format.name, "trace") == 0) {
      EXPECT_EQ(out, reading.trace);
    } else if (std::strcmp(format.name, "text") == 0) {
      EXPECT_EQ(out, kOwnedText);
    } else {
      // Nothing after the end of the text reaches the document, not even an empty paragraph.
      EXPECT_EQ(out, Convert(plain, format)) << "differs from the same text written plainly";
    }
  }
}

// A complete document leaves salvage nothing to recover.
TEST_P(SalvageAddsNothing, TheSameOutputAndOk) {
  const Shape& shape = GetParam();
  const fs::path doc = Make("shaped", shape.options, shape.layout);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    EXPECT_EQ(Convert(doc, format, {"--salvage"}), Convert(doc, format));
  }
}

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Single, CompleteInEveryFormat, ::testing::ValuesIn(SingleShapes()),
                         ShapeName);
INSTANTIATE_TEST_SUITE_P(Combined, CompleteInEveryFormat, ::testing::ValuesIn(Combinations()),
                         ShapeName);
INSTANTIATE_TEST_SUITE_P(Single, SalvageAddsNothing, ::testing::ValuesIn(SingleShapes()),
                         ShapeName);

}  // namespace
}  // namespace jw
