// A file that readers see under its name only when it is complete. It is written to a hidden
// temporary beside the target, named for this process (OwnedTemporaryPattern) so that what a
// killed run leaves is removed by a later one, and renamed over the target on Commit(). Until
// then the target keeps what it held; destroying the object uncommitted removes the temporary.
//
// The target is replaced, not written through: a symbolic link named `target` becomes a plain
// file. A caller that means to write the file a link points to passes the link's destination.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace jw::convert {

class AtomicFile {
 public:
  // Creates the temporary in `target`'s directory, exclusive and never following a link, with
  // the mode a plain create gives under the user's umask. Throws std::system_error with errno.
  explicit AtomicFile(std::filesystem::path target);
  // The same, with the temporary named for `owner` (OwnedTemporaryPattern).
  AtomicFile(std::filesystem::path target, pid_t owner);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  int fd() const noexcept { return fd_; }
  const std::filesystem::path& temporary() const noexcept { return temporary_; }

  // Closes the temporary, where a deferred write error shows. Throws std::system_error, and the
  // temporary is then removed.
  void Close();
  // Closes the temporary when it is still open and renames it over the target. Throws
  // std::system_error, and the temporary is then removed.
  void Commit();
  // Closes and removes the temporary; the target is left as it was.
  void Discard() noexcept;

 private:
  [[noreturn]] void Fail(int err);

  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty once committed or discarded
  int fd_ = -1;
};

}  // namespace jw::convert
