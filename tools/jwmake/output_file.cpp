/*
 * Brings bytes under their final name by writing, syncing, closing and renaming a temporary file,
 * and turns the first step that fails into a message for the caller.
 */
#include "output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "convert/support/atomic_file.h"

namespace jw::jwmake {

std::string writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  std::optional<convert::AtomicFile> file;
  try {
    file.emplace(path);
  } catch (const std::system_error& e) {
    return "cannot create a temporary file beside " + path + ": " + std::strerror(e.code().value());
  }
  const std::string temporary = file->temporary().string();
  const auto cannotWrite = [&](int err) {
    return "cannot write " + temporary + ": " + std::strerror(err);
  };
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(file->fd(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannotWrite(errno);
    // write() may take fewer bytes than it was offered, so the next round goes on from here.
    written += static_cast<size_t>(n);
  }
  // Synced before the rename, or a crash could leave the final name on a file whose contents never
  // reached the disk.
  if (fsync(file->fd()) != 0) return cannotWrite(errno);
  try {
    file->Close();
  } catch (const std::system_error& e) {
    return cannotWrite(e.code().value());
  }
  try {
    file->Commit();
  } catch (const std::system_error& e) {
    return "cannot rename to " + path + ": " + std::strerror(e.code().value());
  }
  return {};
}

}  // namespace jw::jwmake
