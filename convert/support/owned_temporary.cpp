#include "convert/support/owned_temporary.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <system_error>

namespace jw::convert {
namespace fs = std::filesystem;
namespace {

// Between the stem and the owner; rare enough in a user's own file names that no file of theirs
// is taken for a temporary. The owner is a machine and a process id on it, since output trees
// are shared between the machines of a cluster, where another machine's process ids mean nothing.
constexpr std::string_view kOwnerMark = ".jwtmp-";
constexpr std::size_t kRandomPart = 6;  // what mkstemp fills in

// This machine's name as it appears in the names: letters, digits and dots, at most 32.
const std::string& MachineName() {
  static const std::string name = [] {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return std::string("local");
    std::string safe;
    for (const char* c = host; *c != '\0' && safe.size() < 32; ++c) {
      const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                         (*c >= '0' && *c <= '9') || *c == '.';
      safe += plain ? *c : '_';
    }
    return safe;
  }();
  return name;
}

// The owner named by an entry's name when it is a process of this machine, else 0 (also when the
// name is not one of ours). The name ends MARK MACHINE-PID-RANDOM.
pid_t OwnerOf(std::string_view name) {
  if (name.size() < kOwnerMark.size() + 1 + kRandomPart) return 0;
  const std::size_t lastDash = name.size() - kRandomPart - 1;
  if (name[lastDash] != '-') return 0;
  const std::size_t pidDash = name.rfind('-', lastDash - 1);
  if (pidDash == std::string_view::npos) return 0;
  const std::size_t mark = name.rfind(kOwnerMark, pidDash);
  if (mark == std::string_view::npos) return 0;
  const std::size_t hostStart = mark + kOwnerMark.size();
  if (name.substr(hostStart, pidDash - hostStart) != MachineName()) return 0;
  const std::string_view digits = name.substr(pidDash + 1, lastDash - pidDash - 1);
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return 0;
  return pid;
}

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string OwnedTemporaryPattern(std::string_view stem) {
  return OwnedTemporaryPattern(stem, ::getpid());
}

std::string OwnedTemporaryPattern(std::string_view stem, pid_t owner) {
  std::string pattern(stem);
  pattern += kOwnerMark;
  pattern += MachineName();
  pattern += '-';
  pattern += std::to_string(owner);
  pattern += '-';
  pattern.append(kRandomPart, 'X');
  return pattern;
}

void RemoveOwnTemporariesOf(std::span<const fs::path> targets) noexcept {
  try {
    // The names' beginnings, up to the random part, by directory.
    std::map<fs::path, std::set<std::string>> prefixes;
    for (const fs::path& target : targets) {
      std::string prefix = OwnedTemporaryPattern("." + target.filename().string());
      prefix.resize(prefix.size() - kRandomPart);
      prefixes[target.has_parent_path() ? target.parent_path() : fs::path(".")].insert(prefix);
    }
    for (const auto& [dir, names] : prefixes) {
      const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
      if (!stream) continue;
      while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() <= kRandomPart) continue;
        const auto found = names.find(std::string(name.substr(0, name.size() - kRandomPart)));
        if (found != names.end()) ::unlink((dir / name).c_str());
      }
    }
  } catch (const std::exception&) {
    // Out of memory: what is left is swept by the next run into the directory.
  }
}

void RemoveOrphanedTemporaries(const fs::path& dir) noexcept {
  // Every run reads the whole temporary directory, which on a shared machine holds hundreds of
  // entries: the names are looked at as they come, and a path is made only for an orphan.
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
  if (!stream) return;
  while (const dirent* entry = ::readdir(stream.get())) {
    const pid_t owner = OwnerOf(entry->d_name);
    if (owner == 0 || owner == ::getpid() || ProcessExists(owner)) continue;
    const fs::path orphan = dir / entry->d_name;
    struct stat st {};
    if (::lstat(orphan.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    std::error_code ignored;
    fs::remove_all(orphan, ignored);
  }
}

fs::path TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

}  // namespace jw::convert
