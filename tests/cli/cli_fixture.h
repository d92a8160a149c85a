// The fixture of the jwconvert end-to-end tests: a fresh directory per test, files written into
// it, and the built tool run with arguments and environment.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_process.h"

namespace jw {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "jwconvert-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const fs::path& rel, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return p;
  }
  fs::path WriteText(const fs::path& rel, const std::string& text) {
    return Write(rel, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // Gives `p` the modification time `seconds` (since the epoch, UTC) and `nanoseconds`.
  static void SetModified(const fs::path& p, std::int64_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
  }
  static timespec Modified(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mtim;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ProcessResult Run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), JWCONVERT_PATH);
    return RunProcess(args, env);
  }
  // Every file below `root`, relative to it, so a test sees leftovers too.
  static std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path().lexically_relative(root).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  fs::path dir_;
};

}  // namespace jw
