// jwmake as a user runs it: what it prints, and how it refuses markup it cannot write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "run_process.h"

namespace fs = std::filesystem;
using jw::testing::RunProcess;

namespace {

// Each test gets a scratch directory named after the process id, so test processes running at once
// do not share files; within one process the tests reuse the path, which TearDown removes in
// between.
class Jwmake : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("jwmake_cli_test." + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Markup(const std::string& text) {
    const fs::path path = dir_ / "in.jwm";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before jwmake is started on it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

TEST_F(Jwmake, HelpAndVersionGoToStandardOutput) {
  for (const char* flag : {"--help", "--version"}) {
    const auto r = RunProcess({JWMAKE_PATH, flag});
    EXPECT_EQ(r.exitCode, 0) << flag << ": " << r.err;
    EXPECT_EQ(r.err, "") << flag;
    // The std::string makes this compare characters; two bare char pointers would compare
    // addresses.
    EXPECT_TRUE(
        r.out.starts_with(flag == std::string("--version") ? "jwmake " : "Usage: jwmake [options]"))
        << r.out;
  }
}

TEST_F(Jwmake, AFaultIsNamedByItsLineAndNothingIsWritten) {
  struct Case {
    const char* markup;
    const char* message;
  };
  const Case cases[] = {
      // The width is read back as a signed 16-bit value: 30in would come back negative.
      {".page width=30in\ntext", "in.jwm: line 1: length '30in' is out of range 0in to 22.75in"},
      {"# c\n.page right=23in\ntext", "line 2: length '23in' is out of range"},
      {"first line\nsecond line\nthird {bold} line\n", "line 3: unknown tag {bold}"},
      {"a {b}\nb {size nan}\n", "line 2: {size} needs a size in points"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / "out.jw";
    const auto r = RunProcess({JWMAKE_PATH, "-o", out.string(), Markup(c.markup).string()});
    EXPECT_EQ(r.exitCode, 1) << c.markup;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share out.jw, so a file left by one would fail the later ones too.
    EXPECT_FALSE(fs::exists(out)) << c.markup;
  }
}

}  // namespace
