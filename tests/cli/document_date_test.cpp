// The document's date through jwconvert: a date field shows the file's modification date (in
// each format's own way, for every field style, and not for standard input, which has none), the
// outputs' metadata carry it, --info and the report tell it, and --keep-mtime gives it to the
// outputs, which --skip-existing then finds up to date.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_fixture.h"
#include "tests/support/documents.h"

namespace jw {
namespace {

constexpr std::int64_t kWritten = 736511400;  // 1993-05-04 10:30:00 UTC
constexpr long kWrittenNanoseconds = 250000000;

class DocumentDate : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    letter_ = Write("dated.jw", test::DatedLetter());
    SetModified(letter_, kWritten, kWrittenNanoseconds);
  }
  // Converts the letter to `format` (`stdin`: through standard input); returns the part of the
  // output that holds the text, or all of it.
  std::string Convert(const std::string& format, const std::vector<std::string>& options,
                      bool stdin = false, const std::string& zone = "UTC0") {
    const fs::path out = dir_ / fmt::format("out-{}.{}", counter_++, format);
    std::string script = "\"$0\" -q -t \"$1\" -o \"$2\"";
    for (std::size_t i = 0; i < options.size(); ++i) script += fmt::format(" \"${}\"", i + 4);
    script += stdin ? " - < \"$3\"" : " \"$3\"";
    std::vector<std::string> argv = {"/usr/bin/env", "TZ=" + zone, "/bin/sh",
                                     "-c",           script,       JWCONVERT_PATH,
                                     format,         out.string(), letter_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << format << ": " << r.err;
    return Part(out, format == "docx" ? "word/document.xml" : format == "odt" ? "content.xml" : "");
  }
  // A part of a package, or with `part` empty the whole file.
  std::string Part(const fs::path& file, const std::string& part) {
    if (part.empty()) return Read(file);
    const auto r = RunProcess({"/usr/bin/unzip", "-p", file.string(), part});
    EXPECT_EQ(r.exitCode, 0) << file << " " << part << ": " << r.err;
    return r.out;
  }

  fs::path letter_;
  int counter_ = 0;
};

struct FieldCase {
  const char* format;
  const char* fields;  // the --fields value; "stdin": the default, through standard input
  std::vector<std::string> holds;
  std::vector<std::string> lacks;
};

TEST_F(DocumentDate, EachFormatWritesTheDateFieldAsItsStyleSays) {
  const FieldCase cases[] = {
      {"text", "file", {"Dated 1993-05-04, page [page]\n"}, {}},
      {"text", "live", {"Dated [date], page [page]\n"}, {}},
      {"text", "text", {"Dated [date], page [page]\n"}, {}},
      {"text", "stdin", {"Dated [date], page [page]\n"}, {}},
      {"markdown", "file", {"Dated *1993-05-04*, page \\[page\\]"}, {}},
      {"markdown", "live", {"*\\[date\\]*"}, {"1993"}},
      {"markdown", "text", {"*\\[date\\]*"}, {"1993"}},
      {"markdown", "stdin", {"*\\[date\\]*"}, {"1993"}},
      {"html", "file", {R"(<span class="field" data-field="date">1993-05-04</span>)"}, {"[date]"}},
      {"html", "live", {R"(data-field="date">[date]</span>)"}, {">1993"}},
      {"html", "text", {R"(data-field="date">[date]</span>)"}, {">1993"}},
      {"html", "stdin", {R"(data-field="date">[date]</span>)"}, {"1993"}},
      {"rtf",
       "file",
       {R"({\field\fldlock{\*\fldinst{\i\f0\fs24 DATE \\@ "yyyy-MM-dd" }}{\fldrslt{\i\f0\fs24 1993-05-04}}})",
        R"({\field{\*\fldinst{\f0\fs24 PAGE }}{\fldrslt{\f0\fs24}}})"},
       {"[date]"}},
      {"rtf",
       "live",
       {R"({\field{\*\fldinst{\i\f0\fs24 DATE }}{\fldrslt{\i\f0\fs24}}})", "PAGE "},
       {"\\fldlock", "[date]"}},
      {"rtf", "text", {"Dated \\i [date]\\i0 , page [page]"}, {"\\field"}},
      {"rtf", "stdin", {"[date]", "PAGE "}, {"DATE", "\\fldlock", "1993"}},
      {"docx",
       "file",
       {R"(<w:r><w:rPr><w:i/></w:rPr><w:fldChar w:fldCharType="begin" w:fldLock="1"/></w:r>)"
        R"(<w:r><w:rPr><w:i/></w:rPr><w:instrText xml:space="preserve"> DATE \@ &quot;yyyy-MM-dd&quot; </w:instrText></w:r>)"
        R"(<w:r><w:rPr><w:i/></w:rPr><w:fldChar w:fldCharType="separate"/></w:r>)"
        R"(<w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve">1993-05-04</w:t></w:r>)"
        R"(<w:r><w:rPr><w:i/></w:rPr><w:fldChar w:fldCharType="end"/></w:r>)",
        R"(<w:fldSimple w:instr=" PAGE ">)"},
       {"[date]"}},
      {"docx",
       "live",
       {R"(<w:fldSimple w:instr=" DATE "><w:r><w:rPr><w:i/></w:rPr><w:t/></w:r></w:fldSimple>)",
        R"(w:instr=" PAGE ")"},
       {"fldLock", "1993"}},
      {"docx", "text", {"[date]", "[page]"}, {"fldSimple"}},
      {"docx", "stdin", {"[date]", R"(w:instr=" PAGE ")"}, {"DATE", "fldLock", "1993"}},
      {"odt",
       "file",
       {R"(<text:date style:data-style-name="N1" text:date-value="1993-05-04T10:30:00" text:fixed="true">1993-05-04</text:date>)",
        R"(<number:date-style style:name="N1")", "<text:page-number"},
       {"[date]"}},
      {"odt", "live", {"<text:date/>", "<text:page-number"}, {"text:fixed", "number:date-style"}},
      {"odt", "text", {"[date]", "[page]"}, {"<text:date", "<text:page-number"}},
      {"odt", "stdin", {"[date]", "<text:page-number"}, {"<text:date", "1993"}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(fmt::format("{} --fields {}", c.format, c.fields));
    const bool stdin = std::string_view(c.fields) == "stdin";
    const std::string out = Convert(
        c.format,
        stdin ? std::vector<std::string>{} : std::vector<std::string>{"--fields", c.fields}, stdin);
    for (const std::string& held : c.holds)
      EXPECT_NE(out.find(held), std::string::npos) << held << "\nin:\n" << out;
    for (const std::string& lacked : c.lacks)
      EXPECT_EQ(out.find(lacked), std::string::npos) << lacked << "\nin:\n" << out;
  }
}

// Every text renderer writes the field as plain text does: wrapped, and laid out on a grid.
TEST_F(DocumentDate, WrappedAndLaidOutTextShowTheDateToo) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--width", "60"}, std::vector<std::string>{"--layout"}}) {
    SCOPED_TRACE(options.front());
    EXPECT_NE(Convert("text", options).find("Dated 1993-05-04, page [page]"), std::string::npos);
    std::vector<std::string> text = options;
    text.insert(text.end(), {"--fields", "text"});
    EXPECT_NE(Convert("text", text).find("Dated [date], page [page]"), std::string::npos);
  }
}

// The date is local, as ls -l shows it; metadata give the instant in UTC (RTF's, which has no
// zone, in local time).
TEST_F(DocumentDate, TheDateIsTheLocalDayAndTheMetadataTheInstant) {
  const std::string east = "XYZ-14";  // fourteen hours ahead of UTC: the next day already
  EXPECT_EQ(Convert("text", {}, false, east), "Dated 1993-05-05, page [page]\n");
  EXPECT_NE(Convert("rtf", {}, false, east).find("{\\revtim\\yr1993\\mo5\\dy5\\hr0\\min30}"),
            std::string::npos);
  EXPECT_NE(Convert("html", {}, false, east)
                .find(R"(<meta name="dcterms.modified" content="1993-05-04T10:30:00Z">)"),
            std::string::npos);
}

TEST_F(DocumentDate, EveryPackageCarriesTheModificationDate) {
  struct Case {
    const char* format;
    const char* part;  // empty: the whole output
    const char* holds;
  };
  const Case cases[] = {
      {"html", "", R"(<meta name="dcterms.modified" content="1993-05-04T10:30:00Z">)"},
      {"rtf", "", R"({\info{\title dated}{\revtim\yr1993\mo5\dy4\hr10\min30}})"},
      {"docx", "docProps/core.xml",
       R"(<dcterms:modified xsi:type="dcterms:W3CDTF">1993-05-04T10:30:00Z</dcterms:modified>)"},
      {"odt", "meta.xml", "<dc:date>1993-05-04T10:30:00Z</dc:date>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    for (const bool stdin : {false, true}) {
      const fs::path out = dir_ / fmt::format("{}-{}.{}", c.format, stdin, c.format);
      const std::string script =
          fmt::format("\"$0\" -q -o \"$1\" {}", stdin ? "- < \"$2\"" : "\"$2\"");
      const auto r = RunProcess({"/usr/bin/env", "TZ=UTC0", "/bin/sh", "-c", script, JWCONVERT_PATH,
                                 out.string(), letter_.string()});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string part = Part(out, c.part);
      if (stdin)
        EXPECT_EQ(part.find("1993"), std::string::npos) << part;
      else
        EXPECT_NE(part.find(c.holds), std::string::npos) << part;
      // The same file at the same time gives the same bytes, whenever it is converted.
      if (!stdin) {
        const fs::path again = dir_ / fmt::format("again.{}", c.format);
        ASSERT_EQ(Run({"-q", "-o", again.string(), letter_.string()}, {"TZ=UTC0"}).exitCode, 0);
        EXPECT_EQ(Read(again), Read(out));
      }
    }
  }
}

TEST_F(DocumentDate, TheDateFormatIsTheUsersWhereReadersShowItSo) {
  struct Case {
    const char* dateFormat;
    const char* text;      // the text output's line
    const char* docx;      // in word/document.xml
    const char* odtStyle;  // in content.xml: the data style's parts
  };
  const Case cases[] = {
      {"%A %-d %B %Y", "Dated Tuesday 4 May 1993, page [page]\n",
       R"(<w:instrText xml:space="preserve"> DATE \@ &quot;dddd d MMMM yyyy&quot; </w:instrText>)",
       R"(<number:day-of-week number:style="long"/><number:text> </number:text><number:day number:style="short"/>)"},
      // Read back in a reader's own order of day and month, a locked field could show another
      // date: Word's formats have it as text, ODF's fixed value needs no reading.
      {"%d/%m/%y", "Dated 04/05/93, page [page]\n",
       R"(<w:t xml:space="preserve">Dated </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve">04/05/93</w:t>)",
       R"(<number:day number:style="long"/><number:text>/</number:text><number:month number:style="long"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateFormat);
    EXPECT_EQ(Convert("text", {"--date-format", c.dateFormat}), c.text);
    const std::string docx = Convert("docx", {"--date-format", c.dateFormat});
    EXPECT_NE(docx.find(c.docx), std::string::npos) << docx;
    const std::string odt = Convert("odt", {"--date-format", c.dateFormat});
    EXPECT_NE(odt.find(c.odtStyle), std::string::npos) << odt;
    EXPECT_NE(odt.find("text:fixed=\"true\""), std::string::npos) << odt;
  }
  // A format no picture can say is text in every format with fields.
  const std::string docx = Convert("docx", {"--date-format", "day %j of %Y"});
  EXPECT_NE(docx.find(">day 124 of 1993<"), std::string::npos) << docx;
  EXPECT_EQ(docx.find("DATE"), std::string::npos) << docx;
  const std::string odt = Convert("odt", {"--date-format", "day %j of %Y"});
  EXPECT_NE(odt.find("day 124 of 1993"), std::string::npos) << odt;
  EXPECT_EQ(odt.find("<text:date"), std::string::npos) << odt;
}

TEST_F(DocumentDate, AFormatThatGivesNoDateIsAUsageError) {
  const std::string longFormat(101, 'x');
  struct Case {
    std::string dateFormat;
    const char* says;
  };
  const Case cases[] = {
      {"", "gives an empty date"},
      {longFormat, "longer than 100 bytes"},
      {"%Y%n", "control characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateFormat);
    const auto r = Run({"--date-format", c.dateFormat, letter_.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("--date-format"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(DocumentDate, InfoAndTheReportTellTheDate) {
  const auto text = Run({"--info", letter_.string()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("modified:            1993-05-04T10:30:00Z\n"), std::string::npos)
      << text.out;
  const auto json = Run({"--info", "--json", letter_.string()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["modified"], "1993-05-04T10:30:00Z");
  const auto piped = RunProcess(
      {"/bin/sh", "-c", "\"$0\" --info --json - < \"$1\"", JWCONVERT_PATH, letter_.string()});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_TRUE(nlohmann::json::parse(piped.out)["modified"].is_null()) << piped.out;
  const auto report =
      Run({"-q", "-o", (dir_ / "out.txt").string(), "--report", "-", letter_.string()});
  ASSERT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(nlohmann::json::parse(report.out)["modified"], "1993-05-04T10:30:00Z");
}

// Each output gets its own document's time, to the nanosecond, set by the parent on the file the
// worker wrote; a rerun with --skip-existing finds those outputs up to date, and converts again
// only a document written since.
TEST_F(DocumentDate, KeptTimesMakeARerunSkipWhatIsUpToDate) {
  const fs::path in = dir_ / "in";
  const fs::path a = Write("in/a.jw", test::DatedLetter());
  const fs::path b = Write("in/sub/b.jw", test::DatedLetter());
  SetModified(a, kWritten, kWrittenNanoseconds);
  SetModified(b, kWritten + 86400, 1);  // a day later
  const fs::path out = dir_ / "out";
  const auto first =
      Run({"-q", "-j", "2", "--keep-mtime", "-t", "text", "-o", out.string(), in.string()},
          {"TZ=UTC0"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Read(out / "a.txt"), "Dated 1993-05-04, page [page]\n");
  EXPECT_EQ(Read(out / "sub/b.txt"), "Dated 1993-05-05, page [page]\n");
  for (const auto& [input, output] : {std::pair{a, out / "a.txt"}, {b, out / "sub/b.txt"}}) {
    const timespec kept = Modified(output);
    const timespec source = Modified(input);
    EXPECT_EQ(kept.tv_sec, source.tv_sec) << output;
    EXPECT_EQ(kept.tv_nsec, source.tv_nsec) << output;
  }
  const auto statuses = [&](const ProcessResult& r) {
    std::map<std::string, std::string> byName;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const auto record = nlohmann::json::parse(line);
      byName[fs::path(record["path"].get<std::string>()).filename().string()] = record["status"];
    }
    return byName;
  };
  const std::vector<std::string> rerun = {"-q",   "--keep-mtime", "--skip-existing", "-t",
                                          "text", "-o",           out.string(),      "--report",
                                          "-",    in.string()};
  const auto second = Run(rerun, {"TZ=UTC0"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(statuses(second),
            (std::map<std::string, std::string>{{"a.jw", "skipped"}, {"b.jw", "skipped"}}));
  SetModified(a, kWritten + 2 * 86400);
  const auto third = Run(rerun, {"TZ=UTC0"});
  ASSERT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(statuses(third),
            (std::map<std::string, std::string>{{"a.jw", "ok"}, {"b.jw", "skipped"}}));
  EXPECT_EQ(Read(out / "a.txt"), "Dated 1993-05-06, page [page]\n");
  EXPECT_EQ(Modified(out / "a.txt").tv_sec, kWritten + 2 * 86400);
}

// Without --keep-mtime an output is as new as its writing; with it, what has no file to keep the
// time on (a device, standard output) and what has no date (standard input) are written as ever.
TEST_F(DocumentDate, KeepMtimeTouchesOnlyFilesWithADocumentDate) {
  const fs::path plain = dir_ / "plain.txt";
  ASSERT_EQ(Run({"-q", "-o", plain.string(), letter_.string()}).exitCode, 0);
  EXPECT_GT(Modified(plain).tv_sec, kWritten + 365 * 86400);
  const auto toDevice = Run({"-q", "--keep-mtime", "-o", "/dev/null", letter_.string()});
  EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
  const auto toStdout = Run({"-q", "--keep-mtime", letter_.string()}, {"TZ=UTC0"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, "Dated 1993-05-04, page [page]\n");
  const fs::path piped = dir_ / "piped.txt";
  const auto fromStdin = RunProcess({"/bin/sh", "-c", "\"$0\" -q --keep-mtime -o \"$1\" - < \"$2\"",
                                     JWCONVERT_PATH, piped.string(), letter_.string()});
  EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
  EXPECT_EQ(Read(piped), "Dated [date], page [page]\n");
  EXPECT_GT(Modified(piped).tv_sec, kWritten + 365 * 86400);
}

}  // namespace
}  // namespace jw
