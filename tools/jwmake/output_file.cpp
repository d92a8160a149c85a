/*
 * Fills a uniquely named file beside the target, flushes it and renames it into place, so a
 * failure before the rename leaves the old target untouched.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace jw::jwmake {

std::string writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
  auto failWith = [&](const std::string& what) {
    // Built first, since close and unlink may overwrite errno.
    std::string message = what + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    unlink(name.data());
    return message;
  };
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failWith("cannot write " + std::string(name.data()));
    // A write may take only some of the bytes; the next resumes after them.
    written += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable by its owner only; a document is an ordinary file.
  mode_t mask = umask(0);
  umask(mask);
  // A mask of 022 gives 0644.
  fchmod(fd, static_cast<mode_t>(0666 & ~mask));
  // Flushed before the rename, or a system crash could leave the final name on incomplete data.
  if (fsync(fd) != 0) return failWith("cannot write " + std::string(name.data()));
  if (close(fd) != 0) {
    // Keeps failWith from closing the descriptor again.
    fd = -1;
    return failWith("cannot write " + std::string(name.data()));
  }
  fd = -1;
  if (std::rename(name.data(), path.c_str()) != 0) return failWith("cannot rename to " + path);
  return {};
}

}  // namespace jw::jwmake
