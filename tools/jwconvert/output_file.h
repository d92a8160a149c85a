// Where one conversion's output goes, by what the output path is:
// - a regular file, or no file yet: the output appears under its name only when it is complete.
//   It is written to a hidden temporary in the same directory, whose name carries this process's
//   id, and renamed over the final name on Commit(). Destroying it uncommitted removes the
//   temporary, so a failed conversion leaves nothing behind, and a run removes the temporaries
//   that killed runs left in a directory before it writes there.
// - a character device, FIFO or socket (/dev/null, a named pipe, a listening Unix socket) and
//   /dev/stdout, /dev/stderr, /dev/fd/N: written in place as it is produced. Renaming a file
//   over one would replace the device or pipe with a plain file.
// A symbolic link is followed, and the link stays: the file it points to is what is written. In a
// sticky, world-writable directory (/tmp) only a link of this user's or of the directory's owner
// is followed, as the kernel's own rule for such directories has it; another's is an error.
#pragma once

#include <filesystem>
#include <optional>

#include "convert/support/atomic_file.h"
#include "host/file_time.h"

namespace jw::jwconvert {

class PendingOutput {
 public:
  // Creates the temporary file (exclusive, never following a link), or opens the device, pipe or
  // socket. With `makeDirectory` the missing directories above it are made; without, a missing
  // directory is an error that names it. With `inWorker` a plain file is only located, not
  // created: a worker creates it at target() (WorkerOutputFile). Throws host::Error(kIo) naming
  // the path.
  PendingOutput(std::filesystem::path path, bool makeDirectory, bool inWorker = false);
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();

  int fd() const noexcept { return file_ ? file_->fd() : inPlaceFd_; }
  const std::filesystem::path& path() const noexcept { return path_; }
  bool inPlace() const noexcept { return !file_ && !inWorker_; }
  // A plain file left to a worker, which creates it at target(); Commit and Discard leave it be.
  bool inWorker() const noexcept { return inWorker_; }
  const std::filesystem::path& target() const noexcept { return target_; }

  // Closes the file and renames it into place, with `modified` as its modification time when that
  // is given (and the output is a file: what went to a device or pipe has no time to keep).
  // Throws host::Error(kIo).
  void Commit(std::optional<host::FileTime> modified = std::nullopt);
  // Closes and removes the temporary file. What went to a device or pipe is gone already.
  void Discard() noexcept;

 private:
  std::filesystem::path path_;               // as the user gave it, for messages
  std::filesystem::path target_;             // with links followed: what is replaced
  std::optional<convert::AtomicFile> file_;  // none when written in place
  int inPlaceFd_ = -1;
  bool inWorker_ = false;
};

// Whether writing to `path` would put bytes on a terminal. Binary packages are not written there.
bool IsTerminal(const std::filesystem::path& path);

}  // namespace jw::jwconvert
