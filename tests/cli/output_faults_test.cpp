// jwconvert's outputs when they are not plain files, when writing them fails, and when runs are
// killed: device nodes, pipes, sockets, standard output and links are written in place and kept;
// a failed write leaves nothing; and whatever moment a run is killed at, the next run removes
// what it left and writes every output as a clean run does. Device nodes are made with mknod in
// the test's own directory, never on the machine's /dev.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_process.h"
#include "convert/support/owned_temporary.h"
#include "tests/support/documents.h"
#include "tests/support/generated_documents.h"

extern char** environ;

namespace jw {
namespace {
namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::RunProcess;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "jwconvert-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::create_directory(dir_ / "tmp");
    letter_ = Write("letter.jw", test::Letter(3, {"Dear reader", "Second paragraph"}));
    expected_ = "Dear reader\nSecond paragraph\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const fs::path& rel, const test::Bytes& bytes) {
    const fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return p;
  }
  // jwconvert with its temporary directory in the test's own.
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), JWCONVERT_PATH);
    return RunProcess(args, {"TMPDIR=" + (dir_ / "tmp").string()});
  }
  // Every entry below `root`, relative to it, hidden ones and directories too.
  static std::set<std::string> Entries(const fs::path& root) {
    std::set<std::string> found;
    if (!fs::exists(root)) return found;
    for (const auto& e : fs::recursive_directory_iterator(root))
      found.insert(e.path().lexically_relative(root).string());
    return found;
  }
  bool MakeNode(const fs::path& p, unsigned major, unsigned minor) {
    return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(major, minor)) == 0;
  }

  fs::path dir_;
  fs::path letter_;
  std::string expected_;
};

// The file type of `p` itself, not of what a link leads to.
mode_t TypeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST_F(OutputFaults, TargetsThatAreNotPlainFilesAreWrittenInPlaceAndKept) {
  if (!MakeNode(dir_ / "null", 1, 3)) GTEST_SKIP() << "mknod is not permitted here";
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("real.txt", dir_ / "link.txt");
  fs::create_symlink("later.txt", dir_ / "dangling.txt");
  std::ofstream(dir_ / "real.txt") << "old contents\n";
  std::ofstream(dir_ / "plain.txt") << "old contents\n";

  // A reader on the FIFO, and a listening socket that collects what comes in.
  std::string fromFifo;
  std::thread fifoReader([&] { fromFifo = Read(dir_ / "fifo"); });
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir_ / "sock").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string fromSocket;
  std::thread socketReader([&] {
    const int c = ::accept(listener, nullptr, nullptr);
    char buf[4096];
    for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) fromSocket.append(buf, n);
    ::close(c);
  });

  struct Case {
    const char* target;
    mode_t typeAfter;
    std::function<std::string()> written;  // what arrived, where it can be read back
  };
  const Case cases[] = {
      {"null", S_IFCHR, nullptr},
      {"fifo", S_IFIFO, nullptr},
      {"sock", S_IFSOCK, nullptr},
      {"link.txt", S_IFLNK, [&] { return Read(dir_ / "real.txt"); }},
      {"dangling.txt", S_IFLNK, [&] { return Read(dir_ / "later.txt"); }},
      {"plain.txt", S_IFREG, [&] { return Read(dir_ / "plain.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto r = Run({"-o", (dir_ / c.target).string(), letter_.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TypeOf(dir_ / c.target), c.typeAfter);
    if (c.written) {
      EXPECT_EQ(c.written(), expected_);
    }
  }
  fifoReader.join();
  socketReader.join();
  ::close(listener);
  EXPECT_EQ(fromFifo, expected_);
  EXPECT_EQ(fromSocket, expected_);

  // Standard output by name: the bytes go down the pipe the test reads.
  const auto r = Run({"-o", "/dev/stdout", letter_.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, expected_);

  const std::set<std::string> left = {"dangling.txt", "fifo", "later.txt", "letter.jw",
                                      "link.txt",     "null", "plain.txt", "real.txt",
                                      "sock",         "tmp"};
  EXPECT_EQ(Entries(dir_), left) << "no temporary is left";
}

// A link at an output name is followed as the kernel would follow it: in a directory that is both
// sticky and world-writable, only a link of the user's own or of the directory's owner.
TEST_F(OutputFaults, LinksInSharedDirectoriesAreFollowedOnlyWhenTheKernelWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link another owner needs root";
  constexpr uid_t kMe = 0;
  constexpr uid_t kOther = 65534;
  struct Case {
    std::string name;
    mode_t directoryMode;
    uid_t directoryOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"another's link in a shared directory", 01777, kMe, kOther, false},
      {"the directory owner's link", 01777, kOther, kOther, true},
      {"my own link", 01777, kOther, kMe, true},
      {"a directory that is not sticky", 00777, kMe, kOther, true},
      {"a sticky directory others cannot write", 01755, kMe, kOther, true},
  };
  Write("in/out.jw", test::Letter(3, {"Dear reader", "Second paragraph"}));
  Write("in/other.jw", test::Letter());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path shared = dir_ / ("shared" + std::to_string(++n));
    const fs::path target = dir_ / ("target" + std::to_string(n) + ".txt");
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.directoryOwner, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.directoryMode), 0);
    const fs::path link = shared / "out.txt";
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);

    const auto one = Run({"-o", link.string(), letter_.string()});
    // A batch writes its outputs the same way: in/out.jw goes to the link.
    const auto batch = Run({"-o", shared.string(), (dir_ / "in").string()});
    EXPECT_EQ(TypeOf(link), S_IFLNK);
    if (c.followed) {
      EXPECT_EQ(one.exitCode, 0) << one.err;
      EXPECT_EQ(batch.exitCode, 0) << batch.err;
      EXPECT_EQ(Read(target), expected_);
      continue;
    }
    const std::string refusal = link.string() +
                                ": refusing to follow the symbolic link: it belongs to another "
                                "user in a sticky, world-writable directory";
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_NE(one.err.find(refusal), std::string::npos) << one.err;
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_NE(batch.err.find(refusal), std::string::npos) << batch.err;
    EXPECT_FALSE(fs::exists(target)) << "nothing is written where the link leads";
    EXPECT_EQ(Entries(shared), (std::set<std::string>{"other.txt", "out.txt"}))
        << "the other output is written, and no temporary is left";
  }
}

TEST_F(OutputFaults, AFullDeviceIsAWriteErrorAndLeavesNothing) {
  if (!MakeNode(dir_ / "full", 1, 7)) GTEST_SKIP() << "mknod is not permitted here";
  for (const char* format : {"text", "docx"}) {
    SCOPED_TRACE(format);
    const auto r = Run({"-t", format, "-o", (dir_ / "full").string(), letter_.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("full: cannot write: No space left on device"), std::string::npos)
        << r.err;
    EXPECT_EQ(TypeOf(dir_ / "full"), S_IFCHR);
  }
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"full", "letter.jw", "tmp"}));
}

// Over the file-size limit a write fails as on a full disk, in the run and in its workers, and
// leaves no part of an output.
TEST_F(OutputFaults, AFileSizeLimitIsAWriteErrorAndLeavesNothing) {
  // Letters that do not compress, so that a package is over the limit too.
  std::string paragraph;
  std::minstd_rand random(7);
  for (int i = 0; i < 40000; ++i) paragraph += static_cast<char>('a' + random() % 26);
  Write("in/a.jw", test::Letter(3, {paragraph}));
  Write("in/b.jw", test::Letter(8, {paragraph}));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> messages;
  };
  const std::string out = (dir_ / "out").string();
  const Case cases[] = {
      {"one file", {"-t", "html", "-o", out + "/a.html", (dir_ / "in/a.jw").string()}, {"a.html"}},
      {"a package", {"-t", "docx", "-o", out + "/a.docx", (dir_ / "in/a.jw").string()}, {"a.docx"}},
      {"a batch in workers", {"-j", "2", "-o", out, (dir_ / "in").string()}, {"a.txt", "b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(out);
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\"", "sh",
                                     JWCONVERT_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProcess(args, {"TMPDIR=" + (dir_ / "tmp").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const auto& name : c.messages)
      EXPECT_NE(r.err.find(name + ": cannot write: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(dir_ / "out"), std::set<std::string>{}) << "no part of an output is left";
    fs::remove_all(out);
  }
}

// A process id that is sure to have ended: a child's, once it is reaped.
pid_t EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A temporary's name as process `pid` of this machine would own it.
std::string OwnedBy(const std::string& stem, pid_t pid) {
  std::string name = convert::OwnedTemporaryPattern(stem);
  const std::string mine = "-" + std::to_string(::getpid()) + "-XXXXXX";
  return name.replace(name.size() - mine.size(), mine.size(),
                      "-" + std::to_string(pid) + "-a1B2c3");
}

TEST_F(OutputFaults, ARunRemovesTheTemporariesOfEndedRunsOnly) {
  const pid_t dead = EndedProcess();
  const pid_t live = ::getpid();
  const fs::path out = dir_ / "out";
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(out);
  const auto touch = [](const fs::path& p) { std::ofstream(p) << "half written"; };
  touch(out / OwnedBy(".letter.txt", dead));
  touch(out / OwnedBy(".other.txt", live));
  const std::string otherMachine = ".far.txt.jwtmp-elsewhere-" + std::to_string(dead) + "-a1B2c3";
  touch(out / otherMachine);
  touch(out / ".notes.jwtmp-12x-a1B2c3");  // not a name of ours
  touch(tmp / OwnedBy("jwconvert-part", dead));
  fs::create_directories(tmp / OwnedBy("jwconvert-worker", dead));
  touch(tmp / OwnedBy("jwconvert-worker", dead) / "part");
  fs::create_directories(tmp / OwnedBy("jwconvert-worker", live));

  const auto r = Run({"-o", (out / "letter.txt").string(), letter_.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Entries(out), (std::set<std::string>{".notes.jwtmp-12x-a1B2c3", otherMachine,
                                                 OwnedBy(".other.txt", live), "letter.txt"}));
  EXPECT_EQ(Entries(tmp), (std::set<std::string>{OwnedBy("jwconvert-worker", live)}));
}

// jwconvert started in the background, with its output thrown away.
pid_t Start(const std::vector<std::string>& argv, const std::string& tmpdir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> envStrings = {"TMPDIR=" + tmpdir};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) envStrings.emplace_back(*e);
  std::vector<char*> env, args;
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

// Gone, or a zombie that nothing will run again.
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || line.compare(close + 2, 1, "Z") == 0;
}

TEST_F(OutputFaults, AfterKillsAtAnyMomentARerunGivesTheCleanOutputsAndNoTemporaries) {
  const fs::path in = dir_ / "in";
  Write("in/a.jw", test::Letter(1, {"Alpha"}));
  Write("in/sub/b.jw", test::GeneratedDocument(1));
  Write("in/sub/c.jw", test::GeneratedDocument(2));
  Write("in/d.jw", test::RepeatingDocument());
  Write("in/e.jw", test::FormattingDocument());
  Write("in/sub/bomb.jw", test::RunLengthBomb());
  const auto command = [&](const fs::path& out) {
    return std::vector<std::string>{JWCONVERT_PATH, "-q",   "-t", "docx",       "-j",       "3",
                                    "--max-output", "2MiB", "-o", out.string(), in.string()};
  };
  const fs::path clean = dir_ / "clean";
  auto args = command(clean);
  const ProcessResult reference = RunProcess(args, {"TMPDIR=" + (dir_ / "tmp").string()});
  ASSERT_EQ(reference.exitCode, 5) << reference.err;  // the bomb is over the limit
  const std::set<std::string> outputs = Entries(clean);

  std::set<std::string> leftInTmp, leftInOut;  // what the killed runs left, for the record
  std::mt19937 random(18);
  const fs::path out = dir_ / "out";
  for (int moment = 0; moment < 20; ++moment) {
    SCOPED_TRACE("moment " + std::to_string(moment));
    fs::remove_all(out);
    const pid_t parent = Start(command(out), (dir_ / "tmp").string());
    ASSERT_GT(parent, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 120));
    std::set<pid_t> workers;
    for (const pid_t w : ChildrenOf(parent)) {
      workers.insert(w);
      if (random() % 2 == 0) ::kill(w, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    for (const pid_t w : ChildrenOf(parent)) workers.insert(w);
    ::kill(parent, SIGKILL);
    int status = 0;
    ::waitpid(parent, &status, 0);
    // Workers die with their parent.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const pid_t w : workers) {
      while (!Ended(w) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(Ended(w)) << "worker " << w << " outlived its parent";
    }

    for (const auto& name : Entries(dir_ / "tmp")) leftInTmp.insert(name);
    for (const auto& name : Entries(out))
      if (fs::path(name).filename().string().starts_with(".")) leftInOut.insert(name);

    // Resuming converts what the killed run did not finish; outputs only ever appear complete.
    args = command(out);
    args.insert(args.begin() + 2, "--skip-existing");
    const ProcessResult rerun = RunProcess(args, {"TMPDIR=" + (dir_ / "tmp").string()});
    EXPECT_EQ(rerun.exitCode, reference.exitCode) << rerun.err;
    EXPECT_EQ(Entries(out), outputs) << "nothing more and nothing less than a clean run";
    for (const auto& name : outputs)
      if (fs::is_regular_file(clean / name)) {
        EXPECT_EQ(Read(out / name), Read(clean / name)) << name;
      }
    EXPECT_EQ(Entries(dir_ / "tmp"), std::set<std::string>{}) << "no temporary remains";
  }
  std::cout << "killed runs left " << leftInTmp.size() << " entries in TMPDIR and "
            << leftInOut.size() << " hidden outputs; the reruns removed them all\n";
}

}  // namespace
}  // namespace jw
