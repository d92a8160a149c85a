/*
 * Creates a uniquely named directory with mkdtemp and ties its removal to the object that owns it.
 * An empty path_ means nothing is owned, and a move empties the source, so that one object alone
 * removes the directory.
 */
#include "convert/support/scratch_directory.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "convert/support/owned_temporary.h"
#include "host/error.h"

namespace jw::convert {
namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(std::string_view stem) {
  std::string pattern = (TemporaryDirectory() / OwnedTemporaryPattern(stem)).string();
  // mkdtemp writes the generated name into the string itself, so the pattern is the directory's
  // real path only after success.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw host::SystemError(pattern, "cannot create a temporary directory", errno);
  path_ = pattern;
}

ScratchDirectory::ScratchDirectory(ScratchDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

ScratchDirectory& ScratchDirectory::operator=(ScratchDirectory&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

ScratchDirectory::~ScratchDirectory() { Remove(); }

void ScratchDirectory::Remove() noexcept {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, which would end the process
  // in a noexcept function.
  fs::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace jw::convert
