// A plain output file that a worker writes itself: created beside the target the parent located
// (links followed, directory made), written, and renamed into place before the worker answers.
// The file system's work of a batch of small documents is then spread over the workers instead
// of queueing in the parent. The temporary is named for the run (the parent's process id), which
// answers for it: what a worker that crashed or was killed left behind is the parent's to remove
// (convert::RemoveOwnTemporariesOf), and what a killed run left, a later run's.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "convert/support/atomic_file.h"
#include "host/error.h"
#include "host/file_time.h"

namespace jw::jwconvert {

class WorkerOutputFile {
 public:
  // `path` as the user gave it, for messages; `target` where it goes; `run` the parent's process
  // id. With `makeDirectory` a directory that went away during the run is made again. Throws
  // host::Error(kIo).
  WorkerOutputFile(std::filesystem::path path, const std::filesystem::path& target, pid_t run,
                   bool makeDirectory);

  int fd() const noexcept { return file_ ? file_->fd() : -1; }

  // As PendingOutput::Commit. Throws host::Error(kIo).
  void Commit(std::optional<host::FileTime> modified);
  void Discard() noexcept { file_.reset(); }

 private:
  std::filesystem::path path_;
  std::optional<convert::AtomicFile> file_;
};

// Closes `file` and renames it into place, with `modified` as its modification time when that is
// given. `file` is reset either way. Throws host::Error(kIo) naming `path`.
void CommitOutputFile(std::optional<convert::AtomicFile>& file, const std::filesystem::path& path,
                      std::optional<host::FileTime> modified);

// The error of an output whose directory is missing and is not to be made.
host::Error MissingOutputDirectory(const std::filesystem::path& path,
                                   const std::filesystem::path& dir);

}  // namespace jw::jwconvert
