// What the file system itself allows a batch of small outputs: N files of SIZE bytes written into
// one fresh directory by J processes, each file as jwconvert writes an output (a hidden temporary
// created exclusively, written, closed and renamed over its final name). Prints the files per
// second, from the first process's start to the last one's end, so that a batch's documents per
// second can be set beside the rate of the same file system in the same run.
//
//     file_system_rate DIR COUNT SIZE JOBS
//
// DIR must not exist; it is made, filled and left for the caller to remove.
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/support/atomic_file.h"

namespace {

namespace fs = std::filesystem;

bool ParseCount(std::string_view text, std::size_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Files first, first + step, ... below count: one process's share.
int WriteShare(const fs::path& dir, std::size_t first, std::size_t step, std::size_t count,
               const std::string& bytes) {
  for (std::size_t i = first; i < count; i += step) {
    try {
      jw::convert::AtomicFile file(dir / (std::to_string(i) + ".html"));
      std::string_view left = bytes;
      while (!left.empty()) {
        const ssize_t n = ::write(file.fd(), left.data(), left.size());
        if (n < 0) throw std::system_error(errno, std::generic_category(), "write");
        left.remove_prefix(static_cast<std::size_t>(n));
      }
      file.Commit();
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "file_system_rate: %s: %s\n", dir.c_str(), e.what());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0, size = 0, jobs = 0;
  if (argc != 5 || !ParseCount(argv[2], count) || !ParseCount(argv[3], size) ||
      !ParseCount(argv[4], jobs) || jobs == 0) {
    std::fprintf(stderr, "usage: file_system_rate DIR COUNT SIZE JOBS\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  if (!fs::create_directory(dir, ec)) {
    std::fprintf(stderr, "file_system_rate: %s: cannot create directory: %s\n", dir.c_str(),
                 ec ? ec.message().c_str() : "it exists");
    return 1;
  }
  const std::string bytes(size, 'x');
  const auto started = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (std::size_t j = 0; j < jobs; ++j) {
    const pid_t pid = ::fork();
    if (pid < 0) {
      std::perror("file_system_rate: fork");
      return 1;
    }
    if (pid == 0) ::_exit(WriteShare(dir, j, jobs, count, bytes));
    children.push_back(pid);
  }
  bool failed = false;
  for (const pid_t pid : children) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed = true;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (failed) return 1;
  std::printf("%.0f\n", static_cast<double>(count) / seconds);
  return 0;
}
