// jwconvert end to end: the built tool run on small documents written for each case.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/run_process.h"
#include "convert/package_reader.h"
#include "convert/render/codepage.h"
#include "docwriter/markup.h"
#include "tests/support/documents.h"

namespace jw {
namespace {
namespace fs = std::filesystem;
using testing::ProcessResult;

// The registry's names as the usage error lists them.
std::string CodePageChoices() {
  std::string choices;
  // The separator goes before each name but the first, so names "a" and "b" would give "a, b". The
  // usage test looks for this whole list as one substring, so order and spacing must match what
  // the tool prints.
  for (const convert::CodePage page : convert::kCodePages)
    choices += (choices.empty() ? "" : ", ") + std::string(page.name());
  return choices;
}

using testing::RunProcess;

// With neither -t nor -o the result is plain text on standard output. Standard error must then
// stay empty, so that a caller can pipe the text without filtering messages.
TEST_F(Cli, ConvertsOneDocumentToStandardOutput) {
  const auto doc = Write("letter.jw", test::Letter(3, {"Dear reader", "Second paragraph"}));
  const auto r = Run({doc.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Dear reader"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Second paragraph"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  // The cast matters where char is signed: the byte 0xEF would then compare as -17, differ from
  // 0xEF whatever was written, and the check could not fail.
  EXPECT_NE(static_cast<unsigned char>(r.out[0]), 0xEF) << "no byte order mark";
}

// Each row pairs one kind of failure with its exit code: 1 for files that cannot be opened or
// written, 2 for wrong usage, 3 for input that is no document, 4 for a damaged one. The message is
// checked too, since one code covers several causes.
TEST_F(Cli, ExitCodesAndMessagesForSingleInputs) {
  const auto junk = WriteText("notes.txt", "just some text, not a document\n");
  const auto damaged = Write("damaged.jw", test::DamagedStructure());
  const auto noText = Write("notext.jw", test::DamagedText());
  const auto good = Write("good.jw", test::Letter());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inStderr;
  };
  // The second row spells the test's own directory through "..", so the tool meets a directory as
  // input without -o. The last two rows both name the input as output: with -t text the format is
  // known and the write itself is refused (1), while without -t the extension .jw has to choose
  // the format and cannot (2).
  const Case cases[] = {
      {{(dir_ / "missing.jw").string()}, 1, "missing.jw: cannot open: No such file or directory"},
      {{dir_.string() + "/../" + dir_.filename().string()}, 2, "need -o DIRECTORY"},
      {{junk.string()}, 3, "notes.txt: not a JustWrite or Q&A Write document"},
      {{damaged.string()}, 4, "damaged.jw: damaged document: its block structure cannot be read"},
      {{noText.string()}, 4, "notext.jw: damaged document: its text cannot be read"},
      {{"--codepage", "cp999", good.string()}, 2, "choose one of: " + CodePageChoices()},
      {{"--to", "pdf", good.string()}, 2, "unknown format 'pdf'"},
      {{"--filter", (dir_ / "nofilter.so").string(), good.string()},
       1,
       "nofilter.so: no such file"},
      {{"-t", "text", good.string(), "-o", good.string()}, 1, "refusing to write"},
      {{good.string(), "-o", good.string()}, 2, ".jw is the extension of no output format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
  }
  // Read back after every case has run, so a row that wrote over its input shows here. The
  // comparison builds the same letter again and relies on test::Letter giving the same bytes for
  // the same arguments.
  EXPECT_EQ(Read(good), [] {
    const auto bytes = test::Letter();
    return std::string(bytes.begin(), bytes.end());
  }()) << "the input is never overwritten";
}

// A damaged document is never reported converted: what could be read is written and kept, under
// the usual atomic rules, with exit 4; --salvage recovers the rest that its blocks still hold.
TEST_F(Cli, DamagedDocumentsArePartialOrSalvagedNeverConverted) {
  const auto damaged = Write("in/damaged.jw", test::DocumentWithALostBlock());
  struct Case {
    std::vector<std::string> options;
    std::string status;
    std::string inStderr;
  };
  // The same file goes through both rows, so only --salvage makes the difference: the status
  // changes from "partial" to "salvaged" and the message with it, while the exit code stays 4.
  const Case cases[] = {
      {{}, "partial", "damaged.jw: damaged document: the text ends at text block 2 of 15"},
      {{"--salvage"}, "salvaged", "damaged.jw: damaged document: salvaged 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Each status gets its own output directory and the report lies beside it, not in it. The tree
    // check below can therefore demand exactly one file and would show a temporary one left
    // behind.
    const fs::path out = dir_ / c.status / "damaged.html";
    fs::create_directories(out.parent_path());
    const fs::path report = dir_ / (c.status + ".jsonl");
    std::vector<std::string> args = {"-q",         "-t",       "html",         "-o",
                                     out.string(), "--report", report.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(damaged.string());
    // The run is given -q, and the damage message is still expected on standard error: quiet does
    // not silence failures.
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    EXPECT_EQ(Tree(dir_ / c.status), std::vector<std::string>{"damaged.html"});
    EXPECT_NE(Read(out).find("Paragraph 1 has"), std::string::npos);
    const auto line = nlohmann::json::parse(Read(report));
    EXPECT_EQ(line["status"], c.status);
    // The report and the message must tell the same story, so the report's error text has to occur
    // word for word in standard error.
    EXPECT_NE(r.err.find(line["error"].get<std::string>()), std::string::npos) << line.dump();
  }
}

// A lost sector that was zeroed decodes to zero bytes, which the format drops as characters: the
// document converts, but never without a word that text there may be missing.
TEST_F(Cli, ZeroedDataIsWarnedOfWhereverItLies) {
  namespace dw = jw::docwriter;
  dw::Document doc(3);
  auto& text = doc.content().Paragraph(doc.AddFormat(dw::ParagraphFormat{}));
  // Switching bold at every word makes formatting records as well as text. The words come to 10 *
  // 6 + 50 * 7 = 410 characters, which at 200 a block fill three text blocks, the "of 3" in the
  // expected warning.
  for (int i = 0; i < 60; ++i) text.Bold(i % 2 == 0).Text("word" + std::to_string(i) + " ");
  doc.blocks.textBlockSize = 200;
  doc.blocks.recordsPerBlock = 40;
  doc.blocks.order = dw::BlockOrder::kInterleaved;
  const dw::BuiltDocument built = doc.Build();
  // The header is encoded first because its size is passed to Serialize as the chain's starting
  // offset. The positions in the layout then count from the start of the file, and the lambda
  // below can use them as indexes into header plus chain.
  const dw::Bytes header = dw::EncodeDocumentHeader(built.header);
  const dw::ChainLayout layout =
      built.chain.Serialize(static_cast<std::uint32_t>(header.size()), doc.rle);
  dw::Bytes file = header;
  file.insert(file.end(), layout.bytes.begin(), layout.bytes.end());
  // Text block 2 and record block 2 of the interleaved chain: the text stream's blocks 4 and 5.
  const auto zeroed = [&](std::uint16_t block, std::size_t count) {
    const auto at = built.chain.Find(doc.streams.text, block);
    dw::Bytes bytes = file;
    // The zeros start 28 bytes past the block's position. The warning expected for the text block
    // calls that place byte 8, so its count starts 20 bytes in. A run of 128 from byte 8 ends at
    // byte 136, still inside a block of 200.
    const std::size_t data = layout.positions.at(*at) + 20 + 8;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(data), count, 0);
    return bytes;
  };
  struct Case {
    const char* what;
    dw::Bytes bytes;
    std::string warning;
  };
  const Case cases[] = {
      {"in a text block", zeroed(4, 128),
       "zeroed.jw: text block 2 of 3 holds 128 zero bytes in a row from byte 8"},
      {"in a record block", zeroed(5, 64), "zeroed.jw: record block 2 of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = Write("zeroed/zeroed.jw", c.bytes);
    // The first pass is an ordinary reading, with --verbose in the place of the option, and the
    // second a salvaging one. Both must give the same single warning and still count the document
    // as converted.
    for (const char* salvage : {"--verbose", "--salvage"}) {
      const fs::path report = dir_ / "zeroed.jsonl";
      const auto r = Run({salvage, "-o", (dir_ / "zeroed.txt").string(), "--report",
                          report.string(), path.string()});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.err.find("jwconvert: warning: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      // The whole report is parsed as one JSON value, and both passes write to the same path. The
      // second run therefore has to replace the first one's report: two lines in the file would
      // make the parse throw.
      const auto line = nlohmann::json::parse(Read(report));
      EXPECT_EQ(line["status"], "ok");
      // An assertion that ends the test, because the next line indexes the first warning, and
      // reading past the end of a const JSON array is undefined.
      ASSERT_EQ(line["warnings"].size(), 1u) << line.dump();
      EXPECT_NE(line["warnings"][0].get<std::string>().find(c.warning), std::string::npos);
    }
  }
}

TEST_F(Cli, HelpAndVersionGoToStandardOutput) {
  for (const char* flag : {"--help", "--version"}) {
    const auto r = Run({flag});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
  }
  EXPECT_NE(Run({"--help"}).out.find("--max-output"), std::string::npos);
}

// Four inputs with three outcomes: two convert, one is damaged (4) and one is no document (3). The
// run ends with 4, the more severe, although half of the batch succeeded.
TEST_F(Cli, ABatchMirrorsTheTreeAndReportsTheMostSevereOutcome) {
  const auto in = dir_ / "in";
  Write("in/a.jw", test::Letter(1, {"Alpha"}));
  Write("in/sub/deeper/b.jw", test::Letter(8, {"Beta"}));
  WriteText("in/sub/readme.txt", "not a document");
  Write("in/sub/broken.jw", test::DamagedStructure());
  const auto out = dir_ / "out";
  const auto report = dir_ / "report.jsonl";
  const auto r = Run(
      {in.string(), "-o", out.string(), "-t", "markdown", "--report", report.string(), "-j", "3"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  // The directories below the input are repeated below the output, with the extension replaced by
  // the format's. The comparison is of the full sorted list, so an extra file fails it just as a
  // missing one does.
  EXPECT_EQ(Tree(out), (std::vector<std::string>{"a.md", "sub/deeper/b.md"}))
      << "failed documents leave no file, not even a temporary one";
  EXPECT_NE(Read(out / "sub/deeper/b.md").find("Beta"), std::string::npos);
  EXPECT_NE(r.err.find("broken.jw: damaged document"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("readme.txt: not a JustWrite"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 of 4 documents converted"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(1 damaged, 1 not a document)"), std::string::npos) << r.err;

  // The report holds one JSON object a line, so it is parsed line by line. Parsing the file as a
  // whole would fail at the second object.
  std::ifstream lines(report);
  std::vector<nlohmann::json> entries;
  for (std::string line; std::getline(lines, line);) entries.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(entries.size(), 4u);
  // The indexes rely on the report being in path order, whichever of the three jobs finishes
  // first: a.jw, sub/broken.jw, sub/deeper/b.jw, sub/readme.txt. Hence 1 is the damaged document
  // and 3 the text file.
  EXPECT_EQ(entries[0]["path"], (in / "a.jw").string());
  EXPECT_EQ(entries[0]["status"], "ok");
  EXPECT_EQ(entries[0]["layoutVersion"], 1);
  // "Alpha" has five letters, so the end of the paragraph is not counted as a character.
  EXPECT_EQ(entries[0]["characters"], 5);
  EXPECT_EQ(entries[0]["paragraphs"], 1);
  EXPECT_TRUE(entries[0]["milliseconds"].is_number());
  EXPECT_EQ(entries[1]["status"], "damaged");
  EXPECT_EQ(entries[3]["status"], "not-this-format");
  EXPECT_EQ(entries[3]["error"],
            (in / "sub/readme.txt").string() + ": not a JustWrite or Q&A Write document");
}

// Whatever in a tree cannot be opened is a document not converted: it has its report line and
// message, counts in the summary and makes the run fail, with the message it gets when named.
TEST_F(Cli, EveryEntryOfATreeIsAccountedFor) {
  const auto in = dir_ / "in";
  Write("in/good.jw", test::Letter());
  // A relative link target is resolved from the link's own directory. "nowhere.jw" is thus looked
  // for in in/, where it does not exist, and the two loop links below lead only to each other.
  fs::create_symlink("nowhere.jw", in / "dangling.jw");
  fs::create_symlink("loop-b", in / "loop-a");
  fs::create_symlink("loop-a", in / "loop-b");
  fs::create_directories(in / "sub");
  fs::create_symlink("../sub", in / "sub/up");  // a link to a directory is not followed
  struct Case {
    std::string entry;
    std::string reason;
  };
  const Case cases[] = {
      {"dangling.jw", "No such file or directory"},
      {"loop-a", "Too many levels of symbolic links"},
      {"loop-b", "Too many levels of symbolic links"},
  };
  const auto report = dir_ / "report.jsonl";
  // Four documents are counted: good.jw and the three broken links. The directory sub and the link
  // inside it add none, which is why the summary below reads "1 of 4" with 3 I/O errors.
  const auto r = Run({in.string(), "-o", (dir_ / "out").string(), "--report", report.string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("1 of 4 documents converted"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(3 I/O errors)"), std::string::npos) << r.err;
  std::map<std::string, nlohmann::json> byPath;
  std::ifstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    auto entry = nlohmann::json::parse(line);
    // Keyed by path, so the lookups below do not depend on where in the report the links are
    // listed.
    byPath[entry["path"]] = entry;
  }
  EXPECT_EQ(byPath.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string path = (in / c.entry).string();
    const std::string message = path + ": cannot open: " + c.reason;
    EXPECT_NE(r.err.find(message + "\n"), std::string::npos) << r.err;
    // Checked before the map is indexed, since operator[] would insert an empty entry for a path
    // that has no report line.
    ASSERT_TRUE(byPath.count(path));
    EXPECT_EQ(byPath[path]["status"], "io-error");
    EXPECT_EQ(byPath[path]["error"], message);
    // The path is now given by itself and without -o. Standard error is compared as a whole, so a
    // summary line or any second message would fail the test too.
    const auto named = Run({path});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.err, "jwconvert: " + message + "\n") << "the same words when named";
  }
}

// A directory its user cannot read is reported, not passed over, and so is each entry of one it
// can list but not enter. Root reads every directory, so the run is an ordinary user's.
TEST_F(Cli, ADirectoryThatCannotBeReadIsReported) {
  // Only root may switch to another user, so the test is skipped for anyone else rather than
  // failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run jwconvert as another user";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  // A checkout in a directory only root may enter (mktemp -d makes one) hides the build from
  // the ordinary user: there is nothing to run as that user then.
  const auto filter = (fs::path(JWCONVERT_PATH).parent_path() / "libjwfilter.so").string();
  // Runs test -r as the ordinary user on the filter library beside the tool. An exit code other
  // than 0 means either that the file is out of reach or that the switch of user failed, and both
  // lead to a skip.
  if (RunProcess({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                  "/usr/bin/test", "-r", filter})
          .exitCode != 0)
    GTEST_SKIP() << "an ordinary user cannot reach the build here: " << filter;
  const auto in = dir_ / "in";
  Write("in/ok/good.jw", test::Letter());
  Write("in/locked/hidden.jw", test::Letter());
  Write("in/listed/doc.jw", test::Letter());
  fs::create_directories(in / "listed/sub");
  const auto out = dir_ / "out";
  fs::create_directories(out);
  // mkdtemp makes the directory with access for its owner alone. Unless it is opened for reading
  // and entering here, the ordinary user could not even reach in/, and the run would fail for a
  // reason the test is not about.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // The output directory is the one place where the ordinary user may write, so the report goes
  // there as well.
  fs::permissions(out, fs::perms::all);
  // With no permissions the directory cannot be listed: what it holds stays unknown and it is
  // reported itself, as one entry.
  fs::permissions(in / "locked", fs::perms::none);
  // Read without execute lets a user list the names but not open or examine them. So doc.jw and
  // sub are each reported, and the total is four: the good document, locked, listed/doc.jw and
  // listed/sub.
  fs::permissions(in / "listed",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Started through RunProcess, because Run puts the tool first on the command line and here
  // setpriv has to be first.
  const auto r = RunProcess({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                             "--clear-groups", JWCONVERT_PATH, in.string(), "-o", out.string(),
                             "--report", (out / "report.jsonl").string()});
  // 127 is the usual status of a command that could not be started. That, or a message from
  // setpriv itself, says that the switch of user failed and says nothing about the converter.
  if (r.exitCode == 127 || r.err.find("setpriv:") != std::string::npos)
    GTEST_SKIP() << "cannot run as nobody here: " << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("1 of 4 documents converted"), std::string::npos) << r.err;
  const std::string reported = Read(out / "report.jsonl");
  for (const char* entry : {"locked", "listed/doc.jw", "listed/sub"}) {
    SCOPED_TRACE(entry);
    const std::string message = (in / entry).string() + ": cannot open: Permission denied";
    EXPECT_NE(r.err.find(message + "\n"), std::string::npos) << r.err;
    // The report is searched as raw text, with the key and its value joined as compact JSON writes
    // them, without a space after the colon.
    EXPECT_NE(reported.find(R"("error":")" + message + R"(")"), std::string::npos) << reported;
  }
  EXPECT_TRUE(fs::exists(out / "ok/good.txt"));
}

// The order of severity is not the order of the numbers: damage (4) outranks no document (3), yet
// an I/O error (1) outranks both. The last row has all three kinds and ends with 1.
TEST_F(Cli, ASeverityOrderDecidesTheExitCodeOfABatch) {
  const auto good = Write("good.jw", test::Letter());
  const auto junk = WriteText("junk.bin", "junk");
  const auto damaged = Write("damaged.jw", test::DamagedStructure());
  // This path is only named and no file is written for it; the I/O error of the last row comes
  // from that.
  const auto missing = (dir_ / "missing.jw").string();
  const auto out = (dir_ / "out").string();
  struct Case {
    std::vector<std::string> inputs;
    int exitCode;
  };
  const Case cases[] = {
      {{good.string(), junk.string()}, 3},
      {{junk.string(), damaged.string()}, 4},
      {{damaged.string(), missing, junk.string()}, 1},
  };
  for (const Case& c : cases) {
    auto args = c.inputs;
    args.insert(args.end(), {"-o", out, "-q"});
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err.find("documents converted"), std::string::npos) << "--quiet: no summary";
  }
}

TEST_F(Cli, IdentifiesDocumentsAndTheirLayoutVersion) {
  const auto v5 = Write("v5.jw", test::Letter(5));
  const auto junk = WriteText("junk.txt", "hello");
  const auto r = Run({"--identify", "--json", v5.string(), junk.string()});
  // One input that is no document is enough for exit code 3, though the other was identified. Both
  // still get their line on standard output, in the order they were named.
  EXPECT_EQ(r.exitCode, 3) << r.err;
  std::istringstream lines(r.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  const auto a = nlohmann::json::parse(first);
  const auto b = nlohmann::json::parse(second);
  EXPECT_EQ(a["path"], v5.string());
  EXPECT_EQ(a["status"], "ok");
  EXPECT_EQ(a["layoutVersion"], 5);
  EXPECT_EQ(b["status"], "not-this-format");
  // Where no version could be read, the key is present with a null value rather than left out.
  EXPECT_TRUE(b["layoutVersion"].is_null());

  const auto text = Run({"--identify", v5.string()});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_EQ(text.out, v5.string() + ": JustWrite/Q&A Write document, layout version 5\n");
  EXPECT_TRUE(Tree(dir_).size() == 2) << "nothing is written";
}

TEST_F(Cli, ARunLengthBombIsStoppedByEitherLimit) {
  const auto bomb = Write("bomb.jw", test::RunLengthBomb());
  const auto good = Write("good.jw", test::Letter());
  const auto out = dir_ / "out";
  struct Case {
    std::vector<std::string> limits;
    std::string inStderr;
  };
  // Each row puts the other limit out of the way, 600 seconds in the first and an output limit of
  // 0 in the second, so that the option named in the message shows which limit stopped the
  // document.
  const Case cases[] = {
      {{"--max-output", "1MiB", "--timeout", "600"}, "--max-output"},
      {{"--timeout", "1", "--max-output", "0"}, "--timeout"},
  };
  // With one job the worker stopped on the bomb must be replaced for the next document.
  for (const char* jobs : {"1", "4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.inStderr + " with -j " + jobs);
      // Removed before every round: otherwise a good.txt from an earlier round would satisfy the
      // check even if this round had not converted the document.
      fs::remove_all(out);
      std::vector<std::string> args = {bomb.string(), good.string(), "-o",
                                       out.string(),  "-j",          jobs};
      args.insert(args.end(), c.limits.begin(), c.limits.end());
      const auto r = Run(args);
      EXPECT_EQ(r.exitCode, 5) << r.err;
      EXPECT_NE(r.err.find("bomb.jw"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
      EXPECT_EQ(Tree(out), std::vector<std::string>{"good.txt"}) << "the other document converts";
    }
  }
}

// An output is refused when another document of the run writes it already or when it is one of
// the inputs, however the output directory is spelled and whether it exists or not.
TEST_F(Cli, AnOutputThatIsTakenOrIsAnInputIsRefused) {
  // Both directories hold a file of the same name, so with one output directory their outputs
  // compete for one path.
  Write("d1/x.jw", test::Letter(1, {"One"}));
  Write("d2/x.jw", test::Letter(1, {"Two"}));
  const std::string d1 = (dir_ / "d1").string(), d2 = (dir_ / "d2").string();
  const std::string input = (dir_ / "out/x.jw.txt").string();
  struct Case {
    std::string outputDir;  // after the test's directory, as given to -o
    bool holdsInput;        // out/x.jw.txt is there, and is an input
  };
  // Two spellings of the output directory, each once with the directory absent and once with it
  // holding an input. The spellings with "/./" and doubled slashes name the same directory, so
  // comparing paths as plain text would miss the clash.
  for (const Case& c :
       std::vector<Case>{{"/out", false}, {"/./out/", false}, {"/out", true}, {"/./out//", true}}) {
    const std::string out = dir_.string() + c.outputDir;
    SCOPED_TRACE(out + (c.holdsInput ? ", holding an input" : ", new"));
    fs::remove_all(dir_ / "out");
    // The path as the message has to show it: the directory just as it was given, with a slash
    // added only if it does not end in one. For "/./out//" both slashes are kept.
    const std::string written = out + (out.ends_with('/') ? "" : "/") + "x.jw.txt";
    std::string expected = fmt::format(
        "{}/x.jw: refusing to write {}: {}/x.jw is written there "
        "already",
        d2, written, d1);
    if (c.holdsInput) {
      // Writing the input also creates the output directory, so only these rounds start with one
      // that exists.
      WriteText("out/x.jw.txt", "an input");
      expected = fmt::format("{}: refusing to write {}: it is one of the inputs", input, written);
    }
    const auto r = Run({"-q", "-o", out, d1, c.holdsInput ? input : d2});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    const std::vector<std::string> tree = {"x.jw.txt", "x.txt"};
    // Without the input in the way, d1/x.jw is written as x.jw.txt and d2/x.jw is refused that
    // name. With it, x.jw.txt is the untouched input and d1/x.jw is written as x.txt, so two files
    // are there.
    EXPECT_EQ(Tree(dir_ / "out"), c.holdsInput ? tree : std::vector<std::string>{"x.jw.txt"});
    if (c.holdsInput) {
      EXPECT_EQ(Read(dir_ / "out/x.jw.txt"), "an input");
    }
  }
}

// Sanitizer builds reserve terabytes of address space, so their workers run unbounded.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryBoundWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature, GCC through the macro tested first. The
// check is nested because a preprocessor that lacks __has_feature cannot parse a call to it, even
// behind defined() in the same condition.
constexpr bool kMemoryBoundWorks = false;
#else
constexpr bool kMemoryBoundWorks = true;
#endif
#else
// Reached by a compiler that defines neither, GCC without the sanitizer among them. The bound then
// holds and the memory test runs.
constexpr bool kMemoryBoundWorks = true;
#endif

// A worker that runs out of its memory reports the limit, as the other limits are reported, and
// is replaced; it is never a crash or a damaged document. A worker holds more than 64 KiB before
// it starts, so every document meets this bound.
TEST_F(Cli, MemoryIsALimitLikeTheOthers) {
  if (!kMemoryBoundWorks) GTEST_SKIP() << "sanitizer builds set no memory bound";
  const auto a = Write("in/a.jw", test::Letter(3, {"Alpha"}));
  const auto b = Write("in/b.jw", test::Letter(8, {"Beta"}));
  const auto out = dir_ / "out";
  // Text and DOCX are both tried because DOCX also goes through the package module, and one and
  // two jobs because a stopped worker has to be replaced when it is the only one as well.
  for (const char* format : {"text", "docx"}) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string(format) + " with -j " + jobs);
      fs::remove_all(out);
      const auto r = Run({(dir_ / "in").string(), "-o", out.string(), "-t", format, "-j", jobs,
                          "--max-memory", "64KiB"});
      EXPECT_EQ(r.exitCode, 5) << r.err;
      // Each document must have its own message, complete to the line's end. The limit was given
      // as 64KiB and is reported in bytes: 64 * 1024 = 65536.
      for (const auto& doc : {a, b})
        EXPECT_NE(
            r.err.find(doc.string() + ": stopped: converting needs more than 65536 bytes of memory "
                                      "(--max-memory)\n"),
            std::string::npos)
            << r.err;
      EXPECT_NE(r.err.find("0 of 2 documents converted"), std::string::npos) << r.err;
      EXPECT_EQ(Tree(out), std::vector<std::string>{}) << "nothing is left of either output";
      // The same run with the bound set to 0 must convert everything. This shows that the failures
      // above came from the bound and not from the documents or the format.
      const auto unbounded = Run({(dir_ / "in").string(), "-o", out.string(), "-t", format, "-j",
                                  jobs, "--max-memory", "0"});
      EXPECT_EQ(unbounded.exitCode, 0) << unbounded.err;
    }
  }
  // Bounds at which memory runs out around the conversion (its output file, the package
  // module's first use) as well as in it: each is the limit too, never an I/O error.
  const auto report = (fs::path(JW_SOURCE_DIR) / "samples/report.jw").string();
  // Only the end of the message is compared here, as the bounds differ in size and unit. What
  // counts is exit code 5 and the name of the option at every one of them.
  for (const char* bound : {"100KB", "300KB", "1MiB"}) {
    SCOPED_TRACE(bound);
    const auto r =
        Run({"-t", "docx", "-o", (dir_ / "report.docx").string(), "--max-memory", bound, report});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("bytes of memory (--max-memory)"), std::string::npos) << r.err;
  }
}

// The filter used here crashes on text that begins with "Crash" and recognises nothing else. So
// one input ends in a crash and the other is no document, and the run ends with 4, the code it
// shares with damage.
TEST_F(Cli, ACrashInOneDocumentDoesNotStopTheBatch) {
  const auto crash = WriteText("crash.jw", "Crash here");
  const auto other = WriteText("other.jw", "other");
  const auto r = Run({"--filter", CRASHING_FILTER_PATH, crash.string(), other.string(), "-o",
                      (dir_ / "out").string()});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("crash.jw: crashed while converting"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("other.jw: not a JustWrite or Q&A Write document"), std::string::npos)
      << r.err;
  EXPECT_EQ(Tree(dir_ / "out"), std::vector<std::string>{});

  // When identifying, the crash is the answer for that document and is looked for on standard
  // output, whereas a conversion reports it on standard error.
  const auto id = Run({"--filter", CRASHING_FILTER_PATH, "--identify", crash.string()});
  EXPECT_EQ(id.exitCode, 4);
  EXPECT_NE(id.out.find("crash.jw: crashed while converting"), std::string::npos) << id.out;
}

// A worker holds the next document while it converts one: when it crashes, that one goes to a
// fresh worker and is converted, neither lost nor reported as the crash.
TEST_F(Cli, TheDocumentsAWorkerHeldWhenItCrashedAreConvertedByAnother) {
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::vector<std::string> args = {"--filter", CRASHING_FILTER_PATH,   "-j", jobs,
                                     "-o",       (dir_ / "out").string()};
    // Two of the seven files crash. The content is chosen by the first two letters of the name,
    // because c.jw begins with a "c" as well and must not crash.
    for (const char* name : {"a.jw", "crash1.jw", "b.jw", "c.jw", "crash2.jw", "d.jw", "e.jw"})
      args.push_back(
          WriteText(name, name[0] == 'c' && name[1] == 'r' ? "Crash" : "other").string());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 4) << r.err;
    std::size_t crashed = 0, others = 0;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      // The comparison gives true or false and is added as 1 or 0, so each line of standard error
      // counts at most once for each kind.
      crashed += line.find(": crashed while converting") != std::string::npos;
      others += line.find("not a JustWrite or Q&A Write document") != std::string::npos;
    }
    // Exact counts, 2 + 5 = 7: a document lost with its worker would make a sum smaller, and one
    // reported twice would make it larger.
    EXPECT_EQ(crashed, 2u) << r.err;
    EXPECT_EQ(others, 5u) << r.err;
  }
}

// Workers whose documents are quick hold many of them at once. A crash still costs only the
// document it happened in, whichever of the held ones that is: each document gets its own line,
// in input order, with its own outcome, and nothing is left in the output directory.
TEST_F(Cli, ACrashAmongManyHeldDocumentsCostsOnlyThatDocument) {
  constexpr int kDocuments = 150;
  // Crashes fall on 7, 30, 53, 76, 99, 122 and 145, and on 149, the last document. The gaps leave
  // other documents waiting behind a crash, while after the last one none is left to hand on.
  const auto crashes = [](int i) { return i % 23 == 7 || i == kDocuments - 1; };
  std::vector<std::string> inputs;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string name = fmt::format("{:03}.jw", i);
    inputs.push_back(WriteText(name, crashes(i) ? "Crash" : "other").string());
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    // Each number of jobs has an output directory and a report of its own, so the second round
    // cannot pass on what the first one left.
    const auto out = dir_ / (std::string("out-") + jobs);
    const auto report = dir_ / (std::string("report-") + jobs + ".jsonl");
    std::vector<std::string> args = {
        "--filter", CRASHING_FILTER_PATH, "-j",       jobs,           "-q",
        "-o",       out.string(),         "--report", report.string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 4) << r.err;
    std::ifstream lines(report);
    std::vector<nlohmann::json> entries;
    for (std::string line; std::getline(lines, line);)
      entries.push_back(nlohmann::json::parse(line));
    // The loop below indexes the entries up to the number of documents, so a short report must end
    // the test here.
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kDocuments));
    for (int i = 0; i < kDocuments; ++i) {
      SCOPED_TRACE(inputs[i]);
      EXPECT_EQ(entries[i]["path"], inputs[i]);
      // How the crash shows (a signal, or the exit status the sanitizers end with) is the
      // build's.
      const std::string error = entries[i]["error"];
      // The message begins with the document's own path, which ties each outcome to its input and
      // not only to its place in the report. The text stops at the opening bracket, and what
      // follows it is left open.
      EXPECT_TRUE(error.starts_with(inputs[i] + (crashes(i) ? ": crashed while converting ("
                                                            : ": not a JustWrite or Q&A Write "
                                                              "document")))
          << error;
    }
    EXPECT_EQ(Tree(out), std::vector<std::string>{});
  }
}

// Nine documents, one for each layout version from 0 to 8, and a text file at the end make ten
// records. All nine are given the same page, so the values expected below are the same for every
// version but for the fonts.
TEST_F(Cli, InfoTellsWhatEachDocumentSaysAboutItself) {
  std::vector<std::string> args = {"--info", "--json"};
  for (int version = 0; version <= 8; ++version)
    args.push_back(Write("v" + std::to_string(version) + ".jw",
                         test::OnPage({11906, 360, 1800, 2160}, static_cast<std::uint8_t>(version)))
                       .string());
  args.push_back(WriteText("junk.txt", "hello").string());
  const auto r = Run(args);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 10u) << r.out;
  // Checked for presence only, since a key may be there with a null value. Whoever reads the
  // records can then count on the same keys whatever the version.
  const char* keys[] = {"path",      "status",     "error",       "layoutVersion",
                        "pageWidth", "leftMargin", "rightMargin", "defaultTabInterval",
                        "fonts",     "characters", "paragraphs",  "pageBreaks",
                        "warnings"};
  for (int version = 0; version <= 8; ++version) {
    const nlohmann::json& d = records[static_cast<std::size_t>(version)];
    for (const char* key : keys) EXPECT_TRUE(d.contains(key)) << key;
    EXPECT_EQ(d["status"], "ok");
    EXPECT_EQ(d["layoutVersion"], version);
    EXPECT_EQ(d["pageWidth"], 11906);
    EXPECT_EQ(d["leftMargin"], 1800);
    EXPECT_EQ(d["rightMargin"], 2160);
    EXPECT_EQ(d["defaultTabInterval"], 360);
    // A document of version 0 lists no fonts, while the same page in the later versions lists two.
    EXPECT_EQ(d["fonts"].size(), version == 0 ? 0u : 2u);
    EXPECT_EQ(d["characters"], 15);
    EXPECT_EQ(d["paragraphs"], 1);
  }
  EXPECT_EQ(records[9]["status"], "not-this-format");
  EXPECT_TRUE(records[9]["pageWidth"].is_null());
  // The directory was not created by this test, and Tree gives an empty list for one that does not
  // exist.
  EXPECT_TRUE(Tree(dir_ / "out").empty()) << "nothing is converted";

  // Without --json the facts are printed for people. The labels are compared with their padding,
  // so a change in the column width fails here, and 1440 twips are shown as 1.00 in because an
  // inch has 1440.
  const auto text = Run({"--info", (fs::path(JW_SOURCE_DIR) / "samples/report.jw").string()});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  for (const char* line :
       {"layout version:      3", "left margin:         1440 twips (1.00 in)",
        "fonts:               Times, Helvetica, Courier", "page breaks:         1"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << " in\n" << text.out;
}

TEST_F(Cli, AGeometryThatCannotBeAPageGetsTheDefaultsAndAWarning) {
  // The first number is the page width, so this page is 0 wide. The conversion still succeeds,
  // since the text itself is not damaged.
  const auto odd = Write("odd.jw", test::OnPage({0, 720, 1440, 1440}));
  const auto report = dir_ / "report.jsonl";
  const auto out = dir_ / "odd.docx";
  const auto r = Run({"-t", "docx", "-o", out.string(), "--report", report.string(), odd.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("warning: " + odd.string() + ": its page geometry cannot be a page"),
            std::string::npos)
      << r.err;
  std::ifstream lines(report);
  std::string line;
  std::getline(lines, line);
  const auto record = nlohmann::json::parse(line);
  EXPECT_EQ(record["status"], "ok");
  ASSERT_EQ(record["warnings"].size(), 1u);
  // The report keeps the width the document stores, 0, and not the default the output was given,
  // so the reason for the warning can be seen in it.
  EXPECT_EQ(record["document"]["pageWidth"], 0);
  EXPECT_EQ(record["pageBreaks"], 0);
  EXPECT_TRUE(fs::file_size(out) > 0);
}

// RTF and HTML carry the page as DOCX and ODT do: the document's width, margins and default tab
// interval, the paper's height; the paper's defaults, with the warning, where the document's
// cannot be a page.
TEST_F(Cli, RtfAndHtmlCarryThePageOrTheDefaults) {
  struct Case {
    docwriter::PageGeometry page;
    std::vector<std::string> args;
    const char* rtf;
    const char* html;
    bool warning;
  };
  // RTF counts in twips and CSS in points, 20 twips each: 11906 gives 595.3pt and 15840 gives
  // 792pt. CSS lists margins as top, right, bottom, left, so 2160 on the right (108pt) comes
  // before 1800 on the left (90pt). In the last row two margins of 8000 exceed the width of 12240,
  // so the page falls back to A4 with its own height of 16838.
  const Case cases[] = {
      {{11906, 360, 1800, 2160},
       {},
       "\\paperw11906\\paperh15840\\margl1800\\margr2160"
       "\\margt1440\\margb1440\\deftab360",
       "size: 595.3pt 792pt; margin: 72pt 108pt 72pt 90pt;",
       false},
      {{0, 720, 1440, 1440},
       {},
       "\\paperw12240\\paperh15840\\margl1440\\margr1440",
       "size: 612pt 792pt; margin: 72pt 72pt 72pt 72pt;",
       true},
      {{12240, 720, 8000, 8000},
       {"--paper", "a4"},
       "\\paperw11906\\paperh16838\\margl1440\\margr1440",
       "size: 595.3pt 841.9pt; margin: 72pt 72pt 72pt 72pt;",
       true},
  };
  for (const Case& c : cases) {
    const auto input = Write("page.jw", test::OnPage(c.page));
    for (const char* format : {"rtf", "html"}) {
      std::vector<std::string> args = {"-t", format};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back(input.string());
      const auto r = Run(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      const char* expected = format[0] == 'r' ? c.rtf : c.html;
      EXPECT_NE(r.out.find(expected), std::string::npos) << expected << " in\n" << r.out;
      // Compared as equal and not merely searched for, so a warning about a page that is in order
      // fails as well as a missing one.
      EXPECT_EQ(r.err.find("its page geometry cannot be a page") != std::string::npos, c.warning)
          << c.page.pageWidth << " " << format << ": " << r.err;
    }
  }
}

TEST_F(Cli, OptionsOfTheDocumentsFactsAreCheckedForUse) {
  const auto good = Write("good.jw", test::Letter());
  struct Case {
    std::vector<std::string> args;
    const char* inStderr;
  };
  // Each row is refused for the use of its options, before any conversion, so the document itself
  // is a good one and the exit code is 2 throughout.
  const Case cases[] = {
      {{"--width", "40", "-t", "html"}, "--width needs -t text"},
      {{"--layout", "-t", "markdown"}, "--layout needs -t text, not markdown"},
      {{"--layout", "-o", (dir_ / "letter.rtf").string()}, "--layout needs -t text, not rtf"},
      // The output's extension chooses the format as -t does: the width is not dropped unseen.
      {{"--width", "40", "-o", (dir_ / "letter.html").string()}, "--width needs -t text, not html"},
      {{"--identify", "--info"}, "cannot be combined"},
      {{"--paper", "legal"}, "--paper"},
      {{"--fields", "frozen"}, "--fields"},
  };
  for (const Case& c : cases) {
    auto args = c.args;
    args.push_back(good.string());
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << c.inStderr;
    EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
  }
  // Two rows name an output file, and neither may exist afterwards. This has to come before the
  // next lines, which write another document into the same directory.
  EXPECT_EQ(Tree(dir_), std::vector<std::string>{"good.jw"});
  const auto wrapped =
      Run({"--width", "10", Write("long.jw", test::Letter(3, {"one two three four"})).string()});
  EXPECT_EQ(wrapped.exitCode, 0) << wrapped.err;
  // At a width of 10, "one two" is 7 characters and " three" would make it 13, so the line breaks
  // there. "three four" is exactly 10 and stays whole: the width counts as still allowed.
  EXPECT_EQ(wrapped.out, "one two\nthree four\n");
}

// The choice crosses into the package module, which writes DOCX and ODT.
TEST_F(Cli, FontNamesAreModernUnlessTheStoredOnesAreAskedFor) {
  const auto document =
      Write("gothic.jw",
            docwriter::ParseMarkup(".font \"Letter Gothic\" code=16\n{font Letter Gothic}x\n", 3)
                .Serialize());
  struct Case {
    std::vector<std::string> args;
    const char* format;
    const char* part;
    const char* xpath;
    const char* expected;
  };
  // The DOCX query reads the face of the document's default run properties, and the ODT query
  // below reads the family list of the face declared under the stored name.
  const char* const docxFace = "//w:docDefaults//w:rFonts/@w:ascii";
  const char* const odtFace = "//style:font-face[@style:name='Letter Gothic']/@svg:font-family";
  // By default the stored name is replaced by a modern one; when asked for, it is kept. In ODT it
  // then stands first, with the modern names behind it as fallbacks. The capital in "Stored"
  // checks that the choice is read without regard to case.
  const Case cases[] = {
      {{}, "docx", "word/styles.xml", docxFace, "Courier New"},
      {{"--fonts", "stored"}, "docx", "word/styles.xml", docxFace, "Letter Gothic"},
      {{}, "odt", "styles.xml", odtFace, "'Courier New', 'Liberation Mono'"},
      {{"--fonts", "Stored"},
       "odt",
       "styles.xml",
       odtFace,
       "'Letter Gothic', 'Courier New', 'Liberation Mono'"},
  };
  for (const Case& c : cases) {
    // "-o -" sends the package to standard output, so it is read straight from the captured bytes
    // without a file.
    std::vector<std::string> args = {"-q", "-t", c.format, "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(document.string());
    const auto r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto entries = convert::testing::ReadPackage(r.out);
    const auto part = std::ranges::find(entries, c.part, &convert::testing::PackageEntry::name);
    // Has to hold before the part is used, as the search gives the end iterator when the package
    // has no entry of that name.
    ASSERT_NE(part, entries.end()) << c.format;
    EXPECT_EQ(convert::testing::XmlPart(part->data).Eval(c.xpath), c.expected)
        << c.format << " " << (c.args.empty() ? "" : c.args.back());
  }
  const auto wrong = Run({"--fonts", "document", document.string()});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("choose one of: modern, stored"), std::string::npos) << wrong.err;
}

// No --filter is given, so the library can come only from the variable. The document is a good
// one, and a filter that knows the format would end with 0.
TEST_F(Cli, TheFilterIsFoundThroughTheEnvironment) {
  const auto good = Write("good.jw", test::Letter());
  const auto r =
      Run({"--identify", good.string()}, {std::string("JWFILTER_LIBRARY=") + CRASHING_FILTER_PATH});
  EXPECT_EQ(r.exitCode, 3) << "the stand-in filter recognises nothing: " << r.err;
}

namespace samples {

struct FormatCase {
  const char* format;
  const char* extension;
  const char* option = nullptr;  // of jwconvert's, given too
};
// The text format is listed twice, plain and with --layout. The extension is what keeps the two
// checked files apart: report.txt and report.layout.txt for the sample report.jw.
constexpr FormatCase kGoldenFormats[] = {{"text", "txt"},    {"text", "layout.txt", "--layout"},
                                         {"markdown", "md"}, {"html", "html"},
                                         {"rtf", "rtf"},     {"trace", "trace"}};

std::vector<fs::path> Samples() {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(fs::path(JW_SOURCE_DIR) / "samples"))
    if (e.path().extension() == ".jw") found.push_back(e.path());
  // A directory is listed in no defined order, so the names are sorted to give the tests the same
  // order on every machine.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace samples

// The samples in every format against the outputs checked in beside this test
// (scripts/update-golden.sh writes them anew after a deliberate change). Each is converted from a
// copy last written when the script's copies are, in the zone the script sets, so that the date
// fields and the metadata show one date whenever the test runs.
TEST_F(Cli, SamplesGiveTheirCheckedOutputs) {
  constexpr std::int64_t kGoldenTime = 736511400;  // 1993-05-04 10:30:00 UTC
  const auto all = samples::Samples();
  // Without this an empty or misplaced sample directory would let the loop run zero times and the
  // test pass with nothing compared.
  ASSERT_FALSE(all.empty());
  for (const fs::path& original : all) {
    const fs::path sample = dir_ / original.filename();
    fs::copy_file(original, sample);
    // Set after the copy, because writing the file gives it the current time. The date fields
    // would otherwise change from run to run and never match the checked outputs.
    SetModified(sample, kGoldenTime);
    for (const auto& [format, extension, option] : samples::kGoldenFormats) {
      SCOPED_TRACE(sample.filename().string() + " as " + extension);
      std::vector<std::string> args = {"-t", format, sample.string()};
      if (option != nullptr) args.emplace_back(option);
      const auto r = Run(args, {"TZ=UTC0"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const fs::path golden = fs::path(JW_SOURCE_DIR) / "tests/cli/golden" /
                              (original.stem().string() + "." + extension);
      // Compared byte for byte. Read gives an empty string for a file it cannot open, so a checked
      // output that is not there shows as a difference from any output with text in it.
      EXPECT_EQ(r.out, Read(golden));
    }
  }
}

// The price list is set on tab stops, one paragraph a line: a GFM reader sees its table.
TEST_F(Cli, ThePriceListSampleIsATableInMarkdown) {
  const fs::path md = dir_ / "price-list.md";
  ASSERT_EQ(Run({"-t", "markdown", "-o", md.string(),
                 (fs::path(JW_SOURCE_DIR) / "samples/price-list.jw").string()})
                .exitCode,
            0);
  // The path is handed to the shell as $0 and quoted there, so it is never parsed as shell text.
  // The table extension has to be named, as cmark-gfm leaves it off by default.
  const auto html = RunProcess({"/bin/sh", "-c", "cmark-gfm -e table < \"$0\"", md.string()});
  ASSERT_EQ(html.exitCode, 0) << html.err;
  // The right alignment is part of the match: it shows that the column's tab stop survived as the
  // alignment of the Markdown table, in the heading as well as in the cells.
  EXPECT_NE(html.out.find("<th align=\"right\"><strong>Price</strong></th>"), std::string::npos)
      << html.out;
  EXPECT_NE(html.out.find("<td align=\"right\">118.00</td>"), std::string::npos) << html.out;
}

// What the samples become is read back by real readers: an HTML5 parser in strict mode and an
// RTF reader that must find the sample's words.
TEST_F(Cli, SampleHtmlAndRtfAreReadByRealReaders) {
  for (const fs::path& sample : samples::Samples()) {
    SCOPED_TRACE(sample.filename().string());
    const fs::path html = dir_ / (sample.stem().string() + ".html");
    const fs::path rtf = dir_ / (sample.stem().string() + ".rtf");
    ASSERT_EQ(Run({"-t", "html", "-o", html.string(), sample.string()}).exitCode, 0);
    ASSERT_EQ(Run({"-t", "rtf", "-o", rtf.string(), sample.string()}).exitCode, 0);
    // In strict mode the parser raises an exception at the first error, which ends Python with a
    // code other than 0. Without it HTML5 parsing repairs almost any input and would prove
    // nothing.
    const auto parsed =
        RunProcess({"/usr/bin/python3", "-c",
                    "import sys, html5lib\n"
                    "html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], 'rb').read())",
                    html.string()});
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    const auto text = Run({"-t", "text", sample.string()}).out;
    const auto read = RunProcess({"/usr/bin/unrtf", "--text", rtf.string()});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // Takes the plain text up to the first blank, tab, line end, colon or comma. One short word is
    // compared because the RTF reader may break and space its lines differently from the text
    // output.
    const std::string firstWord = text.substr(0, text.find_first_of(" \t\n:,"));
    EXPECT_NE(read.out.find(firstWord), std::string::npos) << firstWord << "\n" << read.out;
  }
}

// Hundreds of documents in parallel workers: each good one converted once, each bad one
// reported, and the report in input order.
TEST_F(Cli, HundredsOfDocumentsConvertInParallel) {
  // Every tenth document, those whose number ends in 7, is damaged: 30 of 300, which leaves 270 to
  // convert. The number divided by 100 spreads them over the directories 0, 1 and 2, and its
  // remainder by 9 runs through the layout versions 0 to 8.
  constexpr int kDocuments = 300;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string name = "batch/" + std::to_string(i / 100) + "/doc" + std::to_string(i);
    if (i % 10 == 7)
      Write(name + ".jw", test::DamagedStructure());
    else
      Write(name + ".jw",
            test::Letter(static_cast<std::uint8_t>(i % 9), {"Document " + std::to_string(i)}));
  }
  const auto report = dir_ / "report.jsonl";
  const auto r = Run({(dir_ / "batch").string(), "-o", (dir_ / "out").string(), "-j", "8",
                      "--report", report.string(), "-q"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  const auto converted = Tree(dir_ / "out");
  EXPECT_EQ(converted.size(), static_cast<std::size_t>(kDocuments - kDocuments / 10));
  // The last document ends in 9 and so is a good one, and 299 / 100 puts it in directory 2.
  // Finding its own number in the text shows that outputs were not mixed up between the eight
  // jobs.
  EXPECT_NE(Read(dir_ / "out/2/doc299.txt").find("Document 299"), std::string::npos);
  std::ifstream lines(report);
  int ok = 0, damaged = 0;
  for (std::string line; std::getline(lines, line);) {
    // Whatever is not "ok" counts as damaged, so the two exact totals below also fix the number of
    // report lines at 300.
    const auto entry = nlohmann::json::parse(line);
    (entry["status"] == "ok" ? ok : damaged) += 1;
  }
  EXPECT_EQ(ok, kDocuments - kDocuments / 10);
  EXPECT_EQ(damaged, kDocuments / 10);
}

}  // namespace
}  // namespace jw
