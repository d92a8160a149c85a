// jwconvert --serve, as the Dask batch drives it: batches read from standard input one after
// another, each converted as its own command line would be, its exit status answered on a line.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "tests/support/documents.h"

namespace jw {
namespace {

// A batch as the protocol spells it: NUL-terminated fields, ended by an empty one.
std::string Batch(const std::vector<std::string>& fields) {
  std::string out;
  for (const auto& field : fields) out += field + '\0';
  return out + '\0';
}

class Serve : public Cli {
 protected:
  // jwconvert --serve with `input` on its standard input, run in the test directory.
  ProcessResult RunServe(const std::string& input) {
    WriteText("batches", input);
    return RunProcess({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" --serve -q -t text < batches",
                       JWCONVERT_PATH, dir_.string()});
  }
  std::vector<std::string> ReportedStatuses(const fs::path& report) {
    std::vector<std::string> statuses;
    std::istringstream lines(Read(dir_ / report));
    for (std::string line; std::getline(lines, line);)
      statuses.push_back(nlohmann::json::parse(line)["status"]);
    return statuses;
  }
};

TEST_F(Serve, ConvertsOneBatchAfterAnotherAndAnswersEachWithItsExitStatus) {
  Write("in/a.jw", test::FormattingDocument());
  Write("in/b.jw", test::FormattingDocument());
  WriteText("in/junk.jw", "not a document");
  const auto r = RunServe(Batch({"0", "out", "one.jsonl", "in/a.jw", "in/b.jw"}) +
                          Batch({"1", "out/deeper", "two.jsonl", "in/junk.jw", "in/a.jw"}) +
                          Batch({"0", "out/single.txt", "three.jsonl", "in/b.jw"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\n3\n0\n");
  EXPECT_EQ(Tree(dir_ / "out"),
            (std::vector<std::string>{"a.txt", "b.txt", "deeper/a.jw.txt", "single.txt"}));
  EXPECT_EQ(Read(dir_ / "out/a.txt"), Read(dir_ / "out/deeper/a.jw.txt"));
  EXPECT_EQ(ReportedStatuses("one.jsonl"), (std::vector<std::string>{"ok", "ok"}));
  EXPECT_EQ(ReportedStatuses("two.jsonl"), (std::vector<std::string>{"not-this-format", "ok"}));
  EXPECT_EQ(ReportedStatuses("three.jsonl"), (std::vector<std::string>{"ok"}));
}

TEST_F(Serve, AnInputThatIsNoBatchEndsIt) {
  Write("in/a.jw", test::FormattingDocument());
  const struct {
    const char* what;
    std::string input;
    int exitCode;
    const char* message;  // on standard error
  } cases[] = {
      {"a flag that is neither 0 nor 1", Batch({"2", "out", "r.jsonl", "in/a.jw"}), 2,
       "a batch is the flag 0 or 1, -o, --report and its inputs"},
      {"no inputs", Batch({"0", "out", "r.jsonl"}), 2,
       "a batch is the flag 0 or 1, -o, --report and its inputs"},
      // The front end went away while writing: nothing of the batch is converted.
      {"cut short", std::string("0\0out\0r.jsonl\0in/a.jw\0", 22), 0, ""},
      {"nothing", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunServe(c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

TEST_F(Serve, IsForFrontEndsOnly) {
  Write("a.jw", test::FormattingDocument());
  const auto withInputs = Run({"--serve", (dir_ / "a.jw").string()});
  EXPECT_EQ(withInputs.exitCode, 2);
  EXPECT_NE(withInputs.err.find("--serve reads its inputs from standard input"), std::string::npos)
      << withInputs.err;
  const auto help = Run({"--help"});
  EXPECT_EQ(help.out.find("--serve"), std::string::npos);
  EXPECT_EQ(Run({}).err, "jwconvert: inputs is required; try --help\n");
}

}  // namespace
}  // namespace jw
