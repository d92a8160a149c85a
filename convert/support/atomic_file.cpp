#include "convert/support/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "convert/support/owned_temporary.h"

namespace jw::convert {
namespace fs = std::filesystem;

AtomicFile::AtomicFile(fs::path target) : AtomicFile(std::move(target), ::getpid()) {}

AtomicFile::AtomicFile(fs::path target, pid_t owner) : target_(std::move(target)) {
  // mkstemp would create the file for its owner alone, and a fchmod after it would need the
  // umask, which cannot be read without being set: the name is drawn here instead.
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  // Put together as text: a batch names a temporary for each of its thousands of outputs, and
  // a path is parsed into its parts whenever one is made.
  const std::string& whole = target_.native();
  const std::size_t slash = whole.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = whole.substr(0, nameStart);
  name += OwnedTemporaryPattern("." + whole.substr(nameStart), owner);
  const std::size_t suffix = name.rfind("XXXXXX");
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = suffix; i < name.size(); ++i)
      name[i] = kLetters[random() % kLetters.size()];
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(name);
      return;
    }
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), name);
  }
  throw std::system_error(EEXIST, std::generic_category(), name);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno);
}

void AtomicFile::Commit() {
  if (temporary_.empty()) throw std::system_error(EBADF, std::generic_category(), target_);
  Close();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
  temporary_.clear();
}

void AtomicFile::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

void AtomicFile::Fail(int err) {
  const fs::path temporary = temporary_;
  Discard();
  throw std::system_error(err, std::generic_category(), temporary.string());
}

}  // namespace jw::convert
