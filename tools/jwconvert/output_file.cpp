#include "tools/jwconvert/output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "convert/support/atomic_file.h"
#include "convert/support/owned_temporary.h"
#include "host/error.h"
#include "tools/jwconvert/worker_output_file.h"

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

// A descriptor for the directory `path` is in, for asking about its entries without their names
// being swapped in between. Closed on destruction.
class DirectoryHandle {
 public:
  explicit DirectoryHandle(const fs::path& path)
      : fd_(::open(DirectoryName(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const noexcept { return fd_; }

 private:
  static fs::path DirectoryName(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
  }
  int fd_;
};

// The kernel follows a link in a directory that everyone may write to and only owners may remove
// from (/tmp) only when the link is the follower's or the directory owner's: anyone else could
// have planted it to aim a write anywhere the follower may write. Resolving the link here instead
// of letting open() do it must keep that rule, or an output name in /tmp becomes such a write.
void CheckLinkMayBeFollowed(const fs::path& output, const fs::path& link, int directory,
                            const struct stat& linkStat) {
  struct stat dir {};
  if (::fstat(directory, &dir) != 0)
    throw host::SystemError(output.string(), "cannot write", errno);
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (!shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == dir.st_uid) return;
  const std::string which = link == output ? "" : " " + link.string();
  throw host::Error(host::ErrorCategory::kIo,
                    fmt::format("{}: refusing to follow the symbolic link{}: it belongs to another "
                                "user in a sticky, world-writable directory",
                                output.string(), which));
}

// `path` with its symbolic links followed, up to the name that is no link (and may not exist
// yet), or a descriptor's name; `st` is what that name is, when it exists and is no descriptor's.
// One lstat for an output that is a plain file or not there yet, the common case. Each link is
// asked about and read through its directory's descriptor, so the link checked is the one read.
fs::path FollowLinks(const fs::path& path, std::optional<struct stat>& st) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    st.reset();
    if (DescriptorNamed(p)) return p;
    struct stat link {};
    if (::lstat(p.c_str(), &link) != 0) return p;
    if (!S_ISLNK(link.st_mode)) {
      st = link;
      return p;
    }
    const DirectoryHandle directory(p);
    const std::string name = p.filename().string();
    if (directory.fd() < 0 ||
        ::fstatat(directory.fd(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
      throw host::SystemError(path.string(), "cannot write", errno);
    if (!S_ISLNK(link.st_mode)) continue;  // replaced since: looked at again
    CheckLinkMayBeFollowed(path, p, directory.fd(), link);
    std::string to(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlinkat(directory.fd(), name.c_str(), to.data(), to.size());
    if (length < 0) throw host::SystemError(path.string(), "cannot write", errno);
    if (static_cast<std::size_t>(length) == to.size()) continue;  // grew since: read again
    to.resize(static_cast<std::size_t>(length));
    const fs::path target(to);
    p = target.is_absolute() ? target : p.parent_path() / target;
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

// The output directories of this run: made (with what killed runs left there removed) once each,
// and whether this run made them.
class OutputDirectories {
 public:
  static OutputDirectories& Get() {
    static OutputDirectories directories;
    return directories;
  }
  // `make`: the directory is made when it is missing. `again`: it went away during the run and
  // is made anew.
  void Prepare(const std::string& dir, bool make, bool again = false) {
    const std::lock_guard guard(lock_);
    const auto known = madeHere_.find(dir);
    if (!again && known != madeHere_.end()) return;
    std::error_code ec;
    const bool made = make && fs::create_directories(dir, ec);
    if (ec) throw host::SystemError(dir, "cannot create directory", ec.value());
    madeHere_[dir] = made;
    if (known == madeHere_.end()) convert::RemoveOrphanedTemporaries(dir);
  }
  // True for a directory this run made: nothing is in it but what the run wrote there, so no
  // name in it is a link, a device or a pipe.
  bool MadeHere(const std::string& dir) {
    const std::lock_guard guard(lock_);
    const auto known = madeHere_.find(dir);
    return known != madeHere_.end() && known->second;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, bool> madeHere_;
};

// The directory `path` is in, as parent_path() gives it; from the text, since a batch asks it of
// every output and a path is parsed into its parts whenever one is made.
std::string DirectoryOf(const fs::path& path) {
  const std::string& p = path.native();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  const std::size_t end = p.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : p.substr(0, end + 1);
}

bool Missing(const fs::path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

PendingOutput::PendingOutput(fs::path path, bool makeDirectory, bool inWorker)
    : path_(std::move(path)) {
  std::optional<struct stat> st;
  auto& directories = OutputDirectories::Get();
  const bool fresh = !DescriptorNamed(path_) && directories.MadeHere(DirectoryOf(path_));
  target_ = fresh ? path_ : FollowLinks(path_, st);
  if (const auto named = DescriptorNamed(target_)) {
    inPlaceFd_ = ::fcntl(*named, F_DUPFD_CLOEXEC, 0);
    if (inPlaceFd_ < 0) throw host::SystemError(path_.string(), "cannot write", errno);
    return;
  }
  if (st && !S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) {
    inPlaceFd_ = S_ISSOCK(st->st_mode) ? ConnectTo(target_)
                                       : ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (inPlaceFd_ < 0) throw host::SystemError(path_.string(), "cannot write", errno);
    return;
  }

  const std::string dir = DirectoryOf(target_);
  if (!makeDirectory && Missing(dir)) throw MissingOutputDirectory(path_, dir);
  directories.Prepare(dir, makeDirectory);
  if (inWorker) {
    inWorker_ = true;
    return;
  }
  try {
    try {
      file_.emplace(target_);
    } catch (const std::system_error& e) {
      if (e.code().value() != ENOENT) throw;
      if (!makeDirectory) throw MissingOutputDirectory(path_, dir);
      directories.Prepare(dir, true, true);
      file_.emplace(target_);
    }
  } catch (const std::system_error& e) {
    throw host::SystemError(path_.string(), "cannot write", e.code().value());
  }
}

PendingOutput::~PendingOutput() { Discard(); }

void PendingOutput::Commit(std::optional<host::FileTime> modified) {
  if (inWorker_) return;
  if (file_) {
    CommitOutputFile(file_, path_, modified);
    return;
  }
  if (inPlaceFd_ < 0)
    throw host::Error(host::ErrorCategory::kIo, path_.string() + ": already closed");
  if (::close(std::exchange(inPlaceFd_, -1)) != 0)
    throw host::SystemError(path_.string(), "cannot write", errno);
}

void PendingOutput::Discard() noexcept {
  file_.reset();
  if (inPlaceFd_ >= 0) ::close(std::exchange(inPlaceFd_, -1));
}

bool IsTerminal(const fs::path& path) {
  try {
    std::optional<struct stat> st;
    const fs::path target = FollowLinks(path, st);
    if (const auto named = DescriptorNamed(target)) return ::isatty(*named) != 0;
    if (!st || !S_ISCHR(st->st_mode)) return false;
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
