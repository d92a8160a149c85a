// jwconvert in a person's workflow: the format from the output's name, standard input and pipes,
// trees converted twice or interrupted, and the small conventions of the command line.
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cli/cli_fixture.h"
#include "convert/service/byte_text.h"
#include "tests/support/documents.h"

extern char** environ;

namespace jw {
namespace {

using Clock = std::chrono::steady_clock;

// Parses each line on its own, so a record broken over two lines throws here and fails the test.
// Empty text gives no records.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Runs a command line through the shell, for the pipes and redirections a person would type;
// the arguments reach it as "$1", "$2"... and are never part of the command text.
ProcessResult Shell(const std::string& script, std::vector<std::string> args) {
  // The word after the script becomes "$0" under sh -c, which is why the scripts below call
  // jwconvert as "$0" and find the first of args in "$1".
  args.insert(args.begin(), {"/bin/sh", "-c", script, JWCONVERT_PATH});
  return RunProcess(args);
}

// Adds background runs to the fixture: Start returns at once with the process id, so a test can
// signal jwconvert while it works, and Wait then reaps it and gives its exit code.
class Workflow : public Cli {
 protected:
  // Starts jwconvert without waiting for it, its output going to files in the test directory.
  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), JWCONVERT_PATH);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files are used because nothing reads the output while the process runs, and a full pipe
    // would block it. The test can read them back after Wait.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change until the spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal gives -1, which keeps it distinct from a process that caught the signal
    // and exited with a code of its own.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Every file below `root`, hidden ones (temporaries) included, as the fixture's Tree does.
  static std::size_t CountFiles(const fs::path& root) { return Tree(root).size(); }
};

TEST_F(Workflow, TheOutputNamePicksTheFormat) {
  const auto doc = Write("letter.jw", test::Letter(3, {"Dear reader"}));
  struct Case {
    const char* output;
    std::string startsWith;
    const char* member;  // a file the package must hold, for DOCX and ODT
  };
  const Case cases[] = {
      {"x.docx", "PK", "word/document.xml"},  {"x.ODT", "PK", "content.xml"},
      {"x.html", "<!DOCTYPE html>", nullptr}, {"x.htm", "<!DOCTYPE html>", nullptr},
      {"x.rtf", "{\\rtf1", nullptr},          {"x.md", "Dear **reader**", nullptr},
      {"x.txt", "Dear reader", nullptr},      {"x.Markdown", "Dear **reader**", nullptr},
      {"notes", "Dear reader", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path out = dir_ / c.output;
    const auto r = Run({"-o", out.string(), doc.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Read(out).substr(0, c.startsWith.size()), c.startsWith);
    if (c.member) {
      const auto listed = RunProcess({"/usr/bin/unzip", "-p", out.string(), c.member});
      EXPECT_EQ(listed.exitCode, 0) << listed.err;
      EXPECT_NE(listed.out.find("reader"), std::string::npos) << listed.out;
    }
  }
  const auto conflict = Run({"-t", "html", "-o", (dir_ / "y.docx").string(), doc.string()});
  EXPECT_EQ(conflict.exitCode, 2);
  EXPECT_NE(conflict.err.find("-t html and -o " + (dir_ / "y.docx").string()), std::string::npos)
      << conflict.err;
  EXPECT_NE(conflict.err.find("docx format"), std::string::npos) << conflict.err;
  EXPECT_FALSE(fs::exists(dir_ / "y.docx"));
  EXPECT_EQ(Run({"-t", "html", "-o", (dir_ / "z.htm").string(), doc.string()}).exitCode, 0)
      << "an alias's extension agrees with its format";
}

// --compression reaches the packages through the module: both levels give sound packages of the
// same parts, the small one smaller; an unknown level is a usage error.
TEST_F(Workflow, CompressionChoosesHowHardPackagesAreDeflated) {
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i)
    lines.push_back("Line " + std::to_string(i * 7919 % 1000) + " of the letter");
  const auto doc = Write("long.jw", test::Letter(3, lines));
  for (const char* format : {"docx", "odt"}) {
    SCOPED_TRACE(format);
    std::uintmax_t sizes[2] = {};
    const char* levels[] = {"fast", "small"};
    for (int i = 0; i < 2; ++i) {
      const fs::path out = dir_ / (std::string(levels[i]) + "." + format);
      const auto r =
          Run({"-t", format, "--compression", levels[i], "-o", out.string(), doc.string()});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const auto tested = RunProcess({"/usr/bin/unzip", "-tq", out.string()});
      EXPECT_EQ(tested.exitCode, 0) << tested.out;
      sizes[i] = fs::file_size(out);
    }
    EXPECT_LT(sizes[1], sizes[0]);
  }
  const auto bad = Run({"-t", "docx", "--compression", "best", doc.string()});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("unknown compression 'best'"), std::string::npos) << bad.err;
}

// What an -o name says is what the run does: a file of the format its extension names, or a
// usage error; standard output for -; a file in a directory that exists, never one made for it.
TEST_F(Workflow, OutputNamesMeanWhatTheySay) {
  const auto doc = Write("letter.jw", test::Letter(3, {"Dear reader"}));
  struct Case {
    std::vector<std::string> args;  // before the document
    int exitCode;
    std::string inStderr;          // empty: stderr is empty
    const char* output;            // a file that must exist afterwards, or nullptr
    std::string outputStartsWith;  // of that file, or of stdout when there is no file
  };
  const std::string refused =
      "is the extension of no output format; name the file with one of "
      "text (.txt), markdown (.md, .markdown), html (.html, .htm), rtf "
      "(.rtf), trace (.trace), docx (.docx), odt (.odt), pandoc (.json), or give -t";
  const std::string missing = (dir_ / "missing" / "dir").string();
  const Case cases[] = {
      {{"-o", (dir_ / "x.pdf").string()}, 2, "x.pdf: .pdf " + refused, nullptr, ""},
      {{"-o", (dir_ / "x.doc").string()}, 2, "x.doc: .doc " + refused, nullptr, ""},
      {{"-o", (dir_ / "x.letter").string()}, 2, ".letter " + refused, nullptr, ""},
      {{"-t", "text", "-o", (dir_ / "x.log").string()}, 0, "", "x.log", "Dear reader"},
      {{"-t", "html", "-o", (dir_ / "x.pdf").string()}, 0, "", "x.pdf", "<!DOCTYPE html>"},
      {{"-o", "-"}, 0, "", nullptr, "Dear reader"},
      {{"-t", "docx", "-o", "-"}, 0, "", nullptr, "PK"},
      {{"-o", missing + "/x.txt"},
       1,
       "x.txt: cannot write: its directory " + missing + " does not exist",
       nullptr,
       ""},
      {{"-o", (dir_ / "made" / "here").string() + "/"}, 0, "", "made/here/letter.txt", "Dear"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
    std::vector<std::string> args = c.args;
    args.push_back(doc.string());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.inStderr.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    if (c.output) {
      EXPECT_EQ(Read(dir_ / c.output).substr(0, c.outputStartsWith.size()), c.outputStartsWith);
    } else {
      EXPECT_EQ(r.out.substr(0, c.outputStartsWith.size()), c.outputStartsWith);
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.doc"));
  EXPECT_FALSE(fs::exists(dir_ / "x.letter"));
  EXPECT_FALSE(fs::exists(dir_ / "-")) << "-o - never makes a file named -";
  EXPECT_FALSE(fs::exists(dir_ / "missing")) << "no directory is made for an -o file";
  EXPECT_FALSE(fs::exists(fs::current_path() / "-"));
}

// -q takes the progress and the summary away, --no-warnings the warnings; neither takes an
// error, and the report keeps the warnings either way.
TEST_F(Workflow, QuietAndNoWarningsSilenceWhatTheySay) {
  const auto odd = Write("in/odd.jw", test::OnPage({0, 720, 1440, 1440}));
  Write("in/good.jw", test::Letter());
  Write("in/junk.jw", std::vector<std::uint8_t>(600, 'x'));
  const std::string warning = "warning: " + odd.string() + ": its page geometry cannot be a page";
  const std::string error = "junk.jw: not a JustWrite or Q&A Write document";
  const std::string summary = "of 3 documents converted";
  struct Case {
    std::vector<std::string> options;
    bool warned;
    bool summed;
  };
  const Case cases[] = {
      {{}, true, true},
      {{"-q"}, true, false},
      {{"--no-warnings"}, false, true},
      {{"-q", "--no-warnings"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.options, " ")));
    const fs::path report = dir_ / "report.jsonl";
    std::vector<std::string> args = {(dir_ / "in").string(), "-o", (dir_ / "out").string(),
                                     "--report", report.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
    EXPECT_EQ(r.err.find(summary) != std::string::npos, c.summed) << r.err;
    EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
    std::size_t warnings = 0;
    for (const auto& line : JsonLines(Read(report))) warnings += line["warnings"].size();
    EXPECT_EQ(warnings, 1u);
  }
}

// A reader that stops reading (head) ends the run as it ends cat: no message, the status of
// SIGPIPE, no temporaries left; and what finished is still in a --report file.
TEST_F(Workflow, AClosedPipeEndsTheRunQuietly) {
  // More text than a pipe holds, so that the reader leaves while it is still being written.
  std::vector<std::string> paragraphs;
  for (int i = 0; i < 20000; ++i)
    paragraphs.push_back(fmt::format("Paragraph {} of a document longer than a pipe holds", i));
  const auto big = Write("big.jw", test::Letter(3, paragraphs));
  const auto letter = Write("letter.jw", test::Letter());
  // Enough documents that what is printed of them does not fit in a pipe either, and that a
  // batch of them outlasts the reader at the rate small documents now go.
  constexpr std::size_t kMany = 8000;
  fs::create_directories(dir_ / "many");
  for (std::size_t i = 0; i < kMany; ++i)
    fs::create_hard_link(letter, dir_ / "many" / fmt::format("letter-{:04}.jw", i));
  const std::string many = (dir_ / "many").string();
  const std::string out = (dir_ / "out").string();
  const std::string report = (dir_ / "report.jsonl").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool reported;  // what finished is in the --report file
  };
  const Case cases[] = {
      {"the worker writes the text", {big.string()}, false},
      {"the worker writes the text, with a report", {"--report", report, big.string()}, false},
      {"the report", {"-j", "2", "-o", out, "--report", "-", many}, false},
      {"the identifications", {"--identify", "--report", report, many}, true},
      {"the descriptions", {"--info", "--json", "--report", report, many}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    fs::remove(report);
    const auto r = RunProcess([&] {
      std::vector<std::string> args = {
          "/bin/bash", "-c", "set -o pipefail; \"$0\" \"$@\" | head -1 >/dev/null", JWCONVERT_PATH};
      args.insert(args.end(), c.args.begin(), c.args.end());
      return args;
    }());
    EXPECT_EQ(r.exitCode, 128 + SIGPIPE) << r.err;
    EXPECT_EQ(r.err, "");
    for (const auto& name : Tree(out))
      EXPECT_EQ(name.find(".jwtmp"), std::string::npos) << name << " is left behind";
    if (c.reported) {
      const auto lines = JsonLines(Read(report));
      EXPECT_GT(lines.size(), 0u);
      EXPECT_LT(lines.size(), kMany);
      for (const auto& line : lines) EXPECT_EQ(line["status"], "ok") << line;
    } else if (fs::exists(report)) {
      EXPECT_EQ(Read(report), "") << "an unfinished document is not reported";
    }
  }
}

// A standard output that cannot be written fails the run, whoever writes it; a closed one never
// lends its number to a file the run opens (the text would land in the report).
TEST_F(Workflow, AStandardOutputThatCannotBeWrittenIsAnError) {
  const auto doc = Write("letter.jw", test::Letter(3, {"Dear reader"}));
  const std::string report = (dir_ / "report.jsonl").string();
  struct Case {
    const char* script;
    std::string inStderr;
  };
  const Case cases[] = {
      {"exec \"$0\" \"$1\" --report \"$2\" >&-",
       "standard output: cannot write: Bad file descriptor"},
      {"exec \"$0\" \"$1\" --report \"$2\" > /dev/full",
       "standard output: cannot write: No space left on device"},
      {"exec \"$0\" --identify \"$1\" --report \"$2\" > /dev/full",
       "standard output: cannot write: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove(report);
    const auto r = Shell(c.script, {doc.string(), report});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    EXPECT_EQ(Read(report).find("Dear"), std::string::npos) << Read(report);
  }
}

TEST_F(Workflow, StandardInputAndPipesAreReadWhole) {
  const auto doc = Write("letter.jw", test::Letter(3, {"Dear reader", "Second paragraph"}));
  const std::string direct = Run({doc.string()}).out;
  // Without this check, the comparisons with direct below would also hold if every run printed
  // nothing.
  ASSERT_FALSE(direct.empty());

  const auto piped = Shell("cat \"$1\" | \"$0\" -", {doc.string()});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, direct);
  const auto redirected = Shell("\"$0\" - < \"$1\"", {doc.string()});
  EXPECT_EQ(redirected.out, direct);
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so cat runs in the background while
  // jwconvert opens the other end. The closing wait keeps the shell until cat has ended.
  const auto fromFifo =
      Shell("cat \"$1\" > \"$2\" & \"$0\" \"$2\"; wait", {doc.string(), fifo.string()});
  EXPECT_EQ(fromFifo.exitCode, 0) << fromFifo.err;
  EXPECT_EQ(fromFifo.out, direct);

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inStderr;
  };
  // The FIFO has no writer by now, so only the timeout can end the first case. The second is
  // refused for what the path is, and the third stops once the endless input passes 1 KiB, which
  // is 1024 bytes. Exit code 5 marks a limit reached and 1 an input that cannot be read.
  const Case cases[] = {
      {{"--timeout", "1", fifo.string()}, 5, "fifo: stopped: the input did not end within 1 s"},
      {{"/dev/zero"}, 1, "/dev/zero: cannot read: it is a character device, not a file"},
      {{"-", "--max-input", "1KiB"}, 5, "standard input: stopped: the input exceeds 1024 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const auto started = Clock::now();
    // Standard input is endless zeros: only the case that reads it may touch it.
    const auto r = Shell("exec \"$0\" \"$@\" < /dev/zero", c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(20)) << "never waited on";
  }
}

TEST_F(Workflow, ARerunIntoTheTreeGivesTheSameOutputs) {
  // LETTER.JW and LETTER.BAK would both become LETTER.txt, so these two keep their extensions in
  // the output name. memo.jw has no such rival and becomes plain memo.txt unless --keep-extension
  // is given.
  Write("in/LETTER.JW", test::Letter(3, {"From the letter"}));
  Write("in/LETTER.BAK", test::Letter(3, {"From the backup"}));
  Write("in/sub/memo.jw", test::Letter(8, {"Memo"}));
  const fs::path in = dir_ / "in";
  // The output directory lies inside the input tree, so the second run below would meet the first
  // run's .txt files if the walk entered it.
  const fs::path out = in / "converted";
  const fs::path kept = dir_ / "kept";
  ASSERT_EQ(Run({in.string(), "-o", kept.string(), "-q", "--keep-extension"}).exitCode, 0);
  EXPECT_EQ(Tree(kept),
            (std::vector<std::string>{"LETTER.BAK.txt", "LETTER.JW.txt", "sub/memo.jw.txt"}));

  const std::vector<std::string> expected = {"LETTER.BAK.txt", "LETTER.JW.txt", "sub/memo.txt"};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const auto r = Run({in.string(), "-o", out.string(), "-q"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tree(out), expected) << "the output directory is never read as input";
  }
  // The names alone would not show it if the two letters had overwritten each other or changed
  // places, so the contents are compared too.
  EXPECT_NE(Read(out / "LETTER.BAK.txt").find("From the backup"), std::string::npos);
  EXPECT_NE(Read(out / "LETTER.JW.txt").find("From the letter"), std::string::npos);

  // Two inputs cannot share one output file. The command is refused as a usage error before
  // anything is written.
  const auto one = Run({(in / "LETTER.JW").string(), (in / "LETTER.BAK").string(), "-o",
                        (dir_ / "one.txt").string()});
  EXPECT_EQ(one.exitCode, 2);
  EXPECT_NE(one.err.find("-o must name a directory"), std::string::npos) << one.err;
  EXPECT_FALSE(fs::exists(dir_ / "one.txt"));
}

// An output directory inside the input is passed over when walking, which is right for earlier
// outputs and would silently drop documents kept there: those make the command line wrong.
TEST_F(Workflow, AnOutputDirectoryInsideTheInputMayHoldOnlyOutputs) {
  const fs::path in = dir_ / "in";
  Write("in/b/memo.jw", test::Letter(3, {"Memo"}));
  struct Case {
    std::string name;
    std::vector<std::string> inOutput;  // files already in the output directory
    int exitCode;
  };
  const Case cases[] = {
      {"documents", {"a/letter.jw", "a/b/memo.txt"}, 2},
      {"a document without an extension", {"a/deep/LETTER"}, 2},
      {"earlier outputs and temporaries", {"a/b/memo.txt", "a/b/.memo.txt.tmp", "a/x.html"}, 0},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(in / "a");
    fs::create_directories(in / "a");
    for (const auto& file : c.inOutput) Write("in" / fs::path(file), test::Letter());
    const std::string out = (in / "a").string();
    const auto r = Run({"-o", out, in.string(), "-q"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 2) {
      const std::string says = "jwconvert: -o " + out +
                               ": the output directory is inside the input and holds documents "
                               "to convert, such as " +
                               (in / c.inOutput.front()).string();
      EXPECT_EQ(r.err.substr(0, says.size()), says) << r.err;
      std::vector<std::string> before;
      for (const auto& file : c.inOutput) before.push_back(fs::path(file).lexically_relative("a"));
      std::sort(before.begin(), before.end());
      EXPECT_EQ(Tree(in / "a"), before) << "nothing is converted";
    } else {
      EXPECT_NE(Read(in / "a/b/memo.txt").find("Memo"), std::string::npos);
    }
  }
}

// A batch stopped part-way by a signal leaves only complete outputs and reports them; a rerun
// with --skip-existing converts exactly the rest.
TEST_F(Workflow, AnInterruptedBatchResumes) {
  // The names put the documents in order: twenty a files, then m-bomb, then twenty z files. With
  // one job the run finishes the a files, hangs on the bomb and has not reached the z files when
  // the signal comes.
  constexpr int kEach = 20;
  for (int i = 0; i < kEach; ++i) {
    Write(fmt::format("in/a{:02}.jw", i), test::Letter(3, {fmt::format("Early {}", i)}));
    Write(fmt::format("in/z{:02}.jw", i), test::Letter(3, {fmt::format("Late {}", i)}));
  }
  // Without limits this one runs for far longer than the test waits.
  Write("in/m-bomb.jw", test::RunLengthBomb());
  const fs::path in = dir_ / "in";
  const fs::path out = dir_ / "out";
  const fs::path report = dir_ / "report.jsonl";
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::remove_all(out);
    // The zeros lift the time and output limits, which would otherwise stop the bomb and let the
    // batch go on to the z files.
    const pid_t pid = Start({in.string(), "-o", out.string(), "-j", "1", "--timeout", "0",
                             "--max-output", "0", "--report", report.string(), "-q"});
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Waits for 21 files: the 20 early outputs and the bomb's temporary. The deadline keeps a run
    // that never gets there from hanging the test, and the checks below then fail.
    while (CountFiles(out) < kEach + 1 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The bomb's temporary is there as well: the early documents are done.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(pid, sig);
    // The expected code is 130 for SIGINT and 143 for SIGTERM. Since Wait gives -1 for a process
    // the signal killed outright, this also proves that jwconvert caught it and exited by itself.
    EXPECT_EQ(Wait(pid), 128 + sig) << Read(dir_ / "stderr");
    std::vector<std::string> early;
    for (int i = 0; i < kEach; ++i) early.push_back(fmt::format("a{:02}.txt", i));
    EXPECT_EQ(Tree(out), early) << "no temporary is left behind";
    const auto lines = JsonLines(Read(report));
    // The report holds finished documents only: no line for the bomb that was cut short, nor for
    // the z files never begun.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEach));
    for (const auto& line : lines) EXPECT_EQ(line["status"], "ok");
  }

  // Resumes from what the SIGTERM pass left, as out is cleared only at the start of a pass. The 1
  // MiB limit now stops the bomb, which gives exit code 5, while the batch goes on to the z files
  // after it.
  const auto rerun = Run({in.string(), "-o", out.string(), "--skip-existing", "--max-output",
                          "1MiB", "--report", report.string()});
  EXPECT_EQ(rerun.exitCode, 5) << rerun.err;
  EXPECT_NE(rerun.err.find("; 20 skipped"), std::string::npos) << rerun.err;
  std::map<std::string, int> statuses;
  for (const auto& line : JsonLines(Read(report))) {
    const std::string path = line["path"];
    const std::string status = line["status"];
    statuses[status] += 1;
    // Checks both directions: each a document was skipped, and nothing else was.
    EXPECT_EQ(status == "skipped", path.find("/a") != std::string::npos) << path;
  }
  EXPECT_EQ(statuses,
            (std::map<std::string, int>{{"limit-exceeded", 1}, {"ok", kEach}, {"skipped", kEach}}));
  // Forty outputs from 41 documents, because the one over the limit leaves no file.
  EXPECT_EQ(CountFiles(out), static_cast<std::size_t>(2 * kEach));
  EXPECT_NE(Read(out / "z19.txt").find("Late 19"), std::string::npos);

  // A document newer than its output is converted again.
  const auto touched = in / "a00.jw";
  // The time is set relative to the output's own, so the document is newer by a clear margin
  // however coarse the file system's timestamps are. a01.jw is left alone and must still be
  // skipped.
  fs::last_write_time(touched, fs::last_write_time(out / "a00.txt") + std::chrono::seconds(5));
  const auto again = Run({touched.string(), (in / "a01.jw").string(), "-o", out.string(),
                          "--skip-existing", "--report", "-"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  const auto lines = JsonLines(again.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["status"], "ok");
  EXPECT_EQ(lines[1]["status"], "skipped");
}

// Workers put their documents' files in place themselves: stopped at any instant, a batch of
// many short documents leaves exactly the outputs it reports, each complete, and no temporary.
TEST_F(Workflow, AStoppedBatchLeavesOnlyTheOutputsItReports) {
  constexpr int kDocuments = 3000;
  const auto letter = test::Letter(3, {"Short"});
  for (int i = 0; i < kDocuments; ++i) Write(fmt::format("in/d{:04}.jw", i), letter);
  const fs::path in = dir_ / "in";
  const fs::path out = dir_ / "out";
  const fs::path report = dir_ / "report.jsonl";
  for (const int afterMs : {0, 3, 7, 11, 17, 23, 31, 41}) {
    SCOPED_TRACE(afterMs);
    fs::remove_all(out);
    const pid_t pid =
        Start({in.string(), "-o", out.string(), "-j", "4", "--report", report.string(), "-q"});
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (CountFiles(out) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    ::kill(pid, SIGINT);
    const int status = Wait(pid);
    EXPECT_TRUE(status == 128 + SIGINT || status == 0) << status << Read(dir_ / "stderr");
    std::set<std::string> reported;
    for (const auto& line : JsonLines(Read(report))) {
      EXPECT_EQ(line["status"], "ok");
      reported.insert(fs::path(line["output"].get<std::string>()).filename().string());
    }
    const auto written = Tree(out);
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), reported);
  }
}

// A report line is what an archive keeps of a document: the file its output went to (none for
// standard output, or when nothing was kept), and the input's size and modification time
// wherever the input is a file that can be looked at, a document or not, converted or not.
TEST_F(Workflow, EachReportLineRecordsTheOutputWrittenAndTheInputFile) {
  const auto in = dir_ / "in";
  const auto out = dir_ / "out";
  struct Input {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* status;
    const char* output;  // below `out`, or none
  };
  const std::string notes = "not a document";
  const Input inputs[] = {
      {"a.jw", test::Letter(1, {"Alpha"}), "ok", "a.txt"},
      {"broken.jw", test::DamagedStructure(), "damaged", nullptr},
      {"notes.txt", std::vector<std::uint8_t>(notes.begin(), notes.end()), "not-this-format",
       nullptr},
      {"sub/b.jw", test::Letter(8, {"Beta"}), "ok", "sub/b.txt"},
  };
  std::int64_t written = 736511400;  // 1993-05-04 10:30:00 UTC
  std::map<std::string, std::int64_t> times;
  for (const Input& input : inputs) {
    SetModified(Write(fs::path("in") / input.name, input.bytes), written);
    times[input.name] = written++;
  }
  ASSERT_EQ(::mkfifo((in / "fifo").c_str(), 0600), 0);
  const auto stamp = [](std::int64_t seconds) {
    return fmt::format("1993-05-04T10:30:{:02}Z", seconds - 736511400);
  };

  const auto first = Run({in.string(), "-o", out.string(), "--report", "-", "-q"});
  EXPECT_EQ(first.exitCode, 4) << first.err;
  std::map<std::string, nlohmann::json> lines;
  for (auto& line : JsonLines(first.out))
    lines[fs::path(line["path"].get<std::string>()).lexically_relative(in).string()] = line;
  ASSERT_EQ(lines.size(), std::size(inputs) + 1) << first.out;
  for (const Input& input : inputs) {
    const nlohmann::json& line = lines[input.name];
    EXPECT_EQ(line["path"], (in / input.name).string());
    EXPECT_EQ(line["status"], input.status) << input.name;
    EXPECT_EQ(line["size"], input.bytes.size()) << input.name;
    EXPECT_EQ(line["modified"], stamp(times[input.name])) << input.name;
    if (input.output != nullptr) {
      EXPECT_EQ(line["output"], (out / input.output).string()) << input.name;
      EXPECT_TRUE(fs::is_regular_file(out / input.output)) << input.name;
    } else {
      EXPECT_TRUE(line["output"].is_null()) << input.name;
    }
  }
  // A FIFO in a tree is never read: it has no size and no date of a document.
  EXPECT_EQ(lines["fifo"]["status"], "skipped");
  EXPECT_TRUE(lines["fifo"]["size"].is_null());
  EXPECT_TRUE(lines["fifo"]["modified"].is_null());
  EXPECT_TRUE(lines["fifo"]["output"].is_null());

  // Up to date: this run wrote nothing, and the input is as it was.
  const auto again =
      Run({in.string(), "-o", out.string(), "--skip-existing", "--report", "-", "-q"});
  int skipped = 0;
  for (const auto& line : JsonLines(again.out)) {
    const std::string name =
        fs::path(line["path"].get<std::string>()).lexically_relative(in).string();
    if (name != "a.jw" && name != "sub/b.jw") continue;
    EXPECT_EQ(line["status"], "skipped") << line;
    EXPECT_TRUE(line["output"].is_null()) << line;
    EXPECT_EQ(line["size"], lines[name]["size"]) << line;
    EXPECT_EQ(line["modified"], stamp(times[name])) << line;
    ++skipped;
  }
  EXPECT_EQ(skipped, 2) << again.out;

  // Standard output is no file; standard input has its bytes' size and no date.
  const auto a = (in / "a.jw").string();
  const auto report = (dir_ / "report.jsonl").string();
  EXPECT_EQ(Run({"-q", "--report", report, a}).exitCode, 0);
  const auto toStandardOutput = JsonLines(Read(report));
  ASSERT_EQ(toStandardOutput.size(), 1u);
  EXPECT_TRUE(toStandardOutput[0]["output"].is_null());
  EXPECT_EQ(toStandardOutput[0]["size"], inputs[0].bytes.size());
  const auto piped =
      Shell("exec \"$0\" -q -o \"$1\" --report - - < \"$2\"", {(dir_ / "piped.txt").string(), a});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  const auto fromStandardInput = JsonLines(piped.out);
  ASSERT_EQ(fromStandardInput.size(), 1u);
  EXPECT_EQ(fromStandardInput[0]["path"], "-");
  EXPECT_EQ(fromStandardInput[0]["output"], (dir_ / "piped.txt").string());
  EXPECT_EQ(fromStandardInput[0]["size"], inputs[0].bytes.size());
  EXPECT_TRUE(fromStandardInput[0]["modified"].is_null());
}

// Names with quotes, newlines and bytes that are not UTF-8: the report stays one JSON line per
// document and keeps the bytes; a message names the file once, its control bytes escaped.
TEST_F(Workflow, TheReportKeepsEveryNameLosslessly) {
  // The byte E9 followed by a full stop is not valid UTF-8, so a JSON string cannot carry the last
  // name as it stands. The quote and the newline can be escaped in JSON.
  const std::vector<std::string> names = {"plain.jw", "quote\"d.jw", "new\nline.jw",
                                          std::string("latin\xE9.jw")};
  for (const auto& name : names) Write(fs::path("in") / name, test::DamagedStructure());
  const auto r = Run({(dir_ / "in").string(), "-o", (dir_ / "out").string(), "--report", "-"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  const auto lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), names.size());
  std::set<std::string> reported;
  for (const auto& line : lines) {
    std::string path = line["path"];
    // pathBytes, when present, holds the exact name in hexadecimal and replaces path, which cannot
    // hold those bytes.
    if (line.contains("pathBytes"))
      path = *convert::BytesFromHex(line["pathBytes"].get<std::string>());
    reported.insert(fs::path(path).filename().string());
    EXPECT_EQ(line["status"], "damaged");
  }
  EXPECT_EQ(reported, std::set<std::string>(names.begin(), names.end()));
  // The report is in name order, not the order of names: latin, new, plain, quote. So lines[3] is
  // the name with the quote and lines[0] the one that is not UTF-8.
  EXPECT_FALSE(lines[3].contains("pathBytes")) << "UTF-8 names need no bytes";
  EXPECT_TRUE(lines[0].contains("pathBytes")) << lines[0];

  const std::string latin = (dir_ / "in" / names[3]).string();
  // Looks for the path twice in a row, as it would appear if both the message and its prefix named
  // the file.
  EXPECT_EQ(r.err.find(latin + ": " + latin), std::string::npos) << "named once";
  EXPECT_NE(r.err.find(latin + ": damaged document"), std::string::npos);
  EXPECT_NE(r.err.find("new\\x0aline.jw: damaged document"), std::string::npos) << r.err;
}

TEST_F(Workflow, TheCommandLineSaysWhatIsWrong) {
  const auto doc = Write("letter.jw", test::Letter());
  const auto other = Write("other.jw", test::Letter());
  const std::string out = (dir_ / "out").string();
  struct Case {
    std::vector<std::string> args;
    std::string inStderr;
  };
  const Case cases[] = {
      {{"--timeout", "abc", doc.string()}, "--timeout: 'abc' is not a number of seconds"},
      {{"--timeout", "nan", doc.string()}, "--timeout: 'nan' is not a number of seconds"},
      {{"--timeout", "-1", doc.string()}, "--timeout: '-1' is not a number of seconds"},
      {{"--max-output", "-5", doc.string()}, "--max-output: '-5' is not a size"},
      {{"--max-input", "lots", "-"}, "--max-input: 'lots' is not a size"},
      {{"--max-memory", "-1", doc.string()}, "--max-memory: '-1' is not a size"},
      {{"--max-memory", "4GB!", doc.string()}, "--max-memory: '4GB!' is not a size"},
      {{"-j", "1.5", doc.string()}, "--jobs: '1.5' is not a whole number of jobs"},
      {{"--bogus", doc.string()}, "--bogus"},
      {{"--report", "-", doc.string()}, "the converted text needs -o"},
      {{"--report", (dir_ / "out/letter.txt").string(), doc.string(), other.string(), "-o", out},
       "it is the output of"},
      {{"--json", doc.string()}, "--json needs --identify or --info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inStderr);
    const auto r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.rfind("jwconvert: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("; try --help\n")) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "-")) << "--report - never makes a file named -";

  const auto missing = Run({doc.string()}, {"JWFILTER_LIBRARY=/nope/libjwfilter.so"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("/nope/libjwfilter.so: no such file"), std::string::npos)
      << missing.err;

  const auto small = Run({"--max-output", "500", doc.string()});
  EXPECT_EQ(small.exitCode, 0) << "500 bytes hold the letter's output: " << small.err;
  ASSERT_LE(small.out.size(), 500u);

  const auto verbose = Run({"-v", doc.string(), "-o", (dir_ / "v.txt").string()});
  EXPECT_EQ(verbose.exitCode, 0);
  EXPECT_NE(verbose.err.find("letter.jw: converted to " + (dir_ / "v.txt").string()),
            std::string::npos)
      << verbose.err;
}

}  // namespace
}  // namespace jw
