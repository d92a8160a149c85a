#include "tools/jwconvert/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "convert/owned_temporary.h"
#include "host/error.h"

namespace jw::jwconvert {
namespace fs = std::filesystem;
namespace {

// The descriptor a name such as /dev/stdout stands for. Those names lead through /proc to a pipe
// or socket that has no name of its own, so they are written through the descriptor.
std::optional<int> DescriptorNamed(const fs::path& path) {
  const std::string& name = path.native();
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = -1;
    const char* digits = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    const auto [last, ec] = std::from_chars(digits, end, fd);
    if (ec == std::errc() && last == end && digits != end && fd >= 0) return fd;
  }
  return std::nullopt;
}

// `path` with its symbolic links followed, up to the name that is no link (and may not exist
// yet), or a descriptor's name.
fs::path FollowLinks(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (DescriptorNamed(p)) return p;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) throw host::SystemError(path.string(), "cannot write", ec.value());
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  throw host::SystemError(path.string(), "cannot write", ELOOP);
}

int ConnectTo(const fs::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.native().size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Once per directory and run: what killed runs left there goes before this one writes.
void ClearOrphansOnce(const fs::path& dir) {
  static std::mutex lock;
  static std::set<fs::path> cleared;
  const std::lock_guard guard(lock);
  if (cleared.insert(dir).second) convert::RemoveOrphanedTemporaries(dir);
}

}  // namespace

PendingOutput::PendingOutput(fs::path path) : path_(std::move(path)), target_(FollowLinks(path_)) {
  if (const auto named = DescriptorNamed(target_)) {
    fd_ = ::fcntl(*named, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) throw host::SystemError(path_.string(), "cannot write", errno);
    return;
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    fd_ = S_ISSOCK(st.st_mode) ? ConnectTo(target_)
                               : ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw host::SystemError(path_.string(), "cannot write", errno);
    return;
  }

  const fs::path dir = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw host::SystemError(dir.string(), "cannot create directory", ec.value());
  ClearOrphansOnce(dir);

  // mkstemp gives an exclusive, fresh name; the mode is then widened to what a plain create
  // would give under the user's umask.
  std::string pattern =
      (dir / convert::OwnedTemporaryPattern("." + target_.filename().string())).string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) throw host::SystemError(path_.string(), "cannot write", errno);
  temp_ = pattern;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

PendingOutput::~PendingOutput() { Discard(); }

void PendingOutput::Commit() {
  if (fd_ < 0) throw host::Error(host::ErrorCategory::kIo, path_.string() + ": already closed");
  const int fd = fd_;
  fd_ = -1;
  const auto fail = [this](int err) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    return host::SystemError(path_.string(), "cannot write", err);
  };
  if (::close(fd) != 0) throw fail(errno);
  if (temp_.empty()) return;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw fail(errno);
  temp_.clear();
}

void PendingOutput::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool IsTerminal(const fs::path& path) {
  try {
    const fs::path target = FollowLinks(path);
    if (const auto named = DescriptorNamed(target)) return ::isatty(*named) != 0;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal;
  } catch (const host::Error&) {
    return false;
  }
}

}  // namespace jw::jwconvert
