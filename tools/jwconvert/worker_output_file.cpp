/*
 * Opens an output as a temporary and gives it its final name on commit, turning system errors into
 * ones that name the path the user gave. The constructor retries once if the directory is missing
 * and may be made. Commit passes the file to CommitOutputFile, which empties the optional on
 * success and failure alike, so one object commits at most once.
 */
#include "tools/jwconvert/worker_output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace jw::jwconvert {
namespace fs = std::filesystem;

WorkerOutputFile::WorkerOutputFile(fs::path path, const fs::path& target, pid_t run,
                                   bool makeDirectory)
    : path_(std::move(path)) {
  try {
    try {
      file_.emplace(target, run);
    } catch (const std::system_error& e) {
      // Only a missing directory is worth a second attempt; other errors go to the outer catch,
      // which also takes a failure of the retry.
      if (e.code().value() != ENOENT) throw;
      // A bare name such as "a.txt" has an empty parent path, so the current directory is named
      // instead.
      const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
      if (!makeDirectory) throw MissingOutputDirectory(path_, dir);
      // Made by this run and removed since: nothing of an earlier run is in it to sweep.
      std::error_code ec;
      fs::create_directories(dir, ec);
      if (ec) throw host::SystemError(dir.string(), "cannot create directory", ec.value());
      file_.emplace(target, run);
    }
  } catch (const std::system_error& e) {
    throw host::SystemError(path_.string(), "cannot write", e.code().value());
  }
}

void WorkerOutputFile::Commit(std::optional<host::FileTime> modified) {
  CommitOutputFile(file_, path_, modified);
}

void CommitOutputFile(std::optional<convert::AtomicFile>& file, const fs::path& path,
                      std::optional<host::FileTime> modified) {
  // Empty after an earlier commit or a Discard.
  if (!file) throw host::Error(host::ErrorCategory::kIo, path.string() + ": already closed");
  // Set on the temporary, which nothing writes to any more, so that the name shows the time
  // from the moment it appears.
  if (modified) {
    // The first entry is the access time, left as it is; the second is the modification time.
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(modified->seconds), static_cast<long>(modified->nanoseconds)}};
    if (::futimens(file->fd(), times) != 0) {
      // Saved first, since closing the file in reset may overwrite errno.
      const int err = errno;
      file.reset();
      throw host::SystemError(path.string(), "cannot set its modification time", err);
    }
  }
  try {
    file->Commit();
  } catch (const std::system_error& e) {
    file.reset();
    throw host::SystemError(path.string(), "cannot write", e.code().value());
  }
  file.reset();
}

host::Error MissingOutputDirectory(const fs::path& path, const fs::path& dir) {
  return host::Error(host::ErrorCategory::kIo,
                     fmt::format("{}: cannot write: its directory {} does not exist", path.string(),
                                 dir.string()));
}

}  // namespace jw::jwconvert
