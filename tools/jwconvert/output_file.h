// An output file that appears under its name only when it is complete: it is written to a
// temporary name in the same directory and renamed over the final name on Commit(). Destroying
// it uncommitted removes the temporary file, so a failed conversion leaves nothing behind.
#pragma once

#include <filesystem>
#include <string>

namespace jw::jwconvert {

class PendingOutput {
 public:
  // Creates the missing parent directories and the temporary file (exclusive, never following a
  // link). Throws host::Error(kIo) naming the path.
  explicit PendingOutput(std::filesystem::path finalPath);
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();

  int fd() const noexcept { return fd_; }
  const std::filesystem::path& finalPath() const noexcept { return final_; }

  // Closes the file and renames it into place. Throws host::Error(kIo).
  void Commit();
  // Closes and removes the temporary file.
  void Discard() noexcept;

 private:
  std::filesystem::path final_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

}  // namespace jw::jwconvert
