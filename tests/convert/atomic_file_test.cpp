// The writer jwconvert and jwmake put their files in place with: what readers of the target and
// of its directory see when a write is committed, abandoned, or cannot be renamed into place.
#include "convert/support/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace jw::convert {
namespace {
namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "jwatomic-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
    return names;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(int fd, std::string_view text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  fs::path dir_;
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetWithAnOrdinaryFileAndLeavesNothingElse) {
  const fs::path target = dir_ / "letter.jw";
  std::ofstream(target) << "old";
  const mode_t mask = ::umask(027);
  {
    AtomicFile file(target);
    Put(file.fd(), "new");
    EXPECT_EQ(Read(target), "old") << "the target changes only on Commit";
    file.Commit();
  }
  ::umask(mask);
  EXPECT_EQ(Read(target), "new");
  // A mkstemp temporary would be its owner's alone; the file is what a plain create gives.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(), std::set<std::string>{"letter.jw"});
}

TEST_F(AtomicFileTest, AnAbandonedOrFailedWriteLeavesTheDirectoryAsItWas) {
  const fs::path target = dir_ / "letter.jw";
  std::ofstream(target) << "old";
  {
    AtomicFile file(target);
    Put(file.fd(), "half");
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), std::set<std::string>{"letter.jw"});

  // A rename over a directory that holds something fails at the last step.
  const fs::path busy = dir_ / "busy";
  fs::create_directory(busy);
  std::ofstream(busy / "inside") << "kept";
  AtomicFile file(busy);
  Put(file.fd(), "new");
  EXPECT_THROW(file.Commit(), std::system_error);
  EXPECT_EQ(Entries(), (std::set<std::string>{"busy", "letter.jw"}));
  EXPECT_EQ(Read(busy / "inside"), "kept");
}

TEST_F(AtomicFileTest, AMissingDirectoryIsENOENTForTheCallerToMakeIt) {
  try {
    AtomicFile file(dir_ / "missing" / "letter.jw");
    FAIL() << "created a temporary in a directory that does not exist";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

}  // namespace
}  // namespace jw::convert
