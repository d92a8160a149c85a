// A worker's scratch space. Its name is an owned temporary's, so what a killed worker leaves is
// swept by a later run (RemoveOrphanedTemporaries).
#pragma once

#include <filesystem>
#include <string_view>

namespace jw::convert {

// A directory of this process's own in the temporary directory ($TMPDIR or /tmp), removed with
// everything in it when the object goes.
class ScratchDirectory {
 public:
  // Throws host::Error(kIo) when the directory cannot be created.
  explicit ScratchDirectory(std::string_view stem);
  ScratchDirectory() = default;  // owns nothing
  ScratchDirectory(ScratchDirectory&& other) noexcept;
  ScratchDirectory& operator=(ScratchDirectory&& other) noexcept;
  ~ScratchDirectory();

  const std::filesystem::path& path() const noexcept { return path_; }
  // Removes the directory now.
  void Remove() noexcept;

 private:
  std::filesystem::path path_;
};

}  // namespace jw::convert
