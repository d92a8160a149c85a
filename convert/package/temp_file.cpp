/*
 * Keeps a scratch file as a name and a C stream, both released by the destructor. Reading back
 * starts with a rewind, which first flushes what was written.
 */
#include "convert/package/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "convert/support/owned_temporary.h"
#include "host/error.h"

namespace jw::convert {

TempFile::TempFile() {
  // Named for this process, so that what a killed process leaves is removed by a later run.
  path_ = (TemporaryDirectory() / OwnedTemporaryPattern("jwconvert-part")).string();
  // mkstemp replaces the pattern's ending inside path_, which from here on is the file's real
  // name.
  const int fd = ::mkstemp(path_.data());
  if (fd < 0) throw host::SystemError(path_, "cannot create a temporary file", errno);
  file_ = ::fdopen(fd, "w+b");
  if (file_ == nullptr) {
    // Saved because close and unlink may change errno. Both are called by hand, as the destructor
    // does not run when the constructor throws.
    const int err = errno;
    ::close(fd);
    ::unlink(path_.c_str());
    throw host::SystemError(path_, "cannot create a temporary file", err);
  }
}

TempFile::~TempFile() {
  std::fclose(file_);
  ::unlink(path_.c_str());
}

void TempFile::Flush() {
  if (std::fflush(file_) != 0 || std::ferror(file_))
    throw host::SystemError(path_, "cannot write a temporary file", errno);
}

void TempFile::Reopen() {
  // The new stream is opened before the old one is closed, so on failure file_ still holds a
  // stream the destructor can close.
  std::FILE* file = std::fopen(path_.c_str(), "r+b");
  if (file == nullptr) throw host::SystemError(path_, "cannot open a temporary file", errno);
  std::fclose(file_);
  file_ = file;
}

void TempFile::Rewind() {
  Flush();
  if (std::fseek(file_, 0, SEEK_SET) != 0)
    throw host::SystemError(path_, "cannot read a temporary file", errno);
}

std::size_t TempFile::Read(char* buffer, std::size_t size) {
  const std::size_t n = std::fread(buffer, 1, size, file_);
  // Zero bytes without an error is the end of the file, which ends the loop in ForEachChunk.
  if (n == 0 && std::ferror(file_))
    throw host::SystemError(path_, "cannot read a temporary file", errno);
  return n;
}

void TempFile::CopyTo(std::ostream& out) {
  ForEachChunk([&out](const char* data, std::size_t n) {
    if (out) out.write(data, static_cast<std::streamsize>(n));
  });
}

}  // namespace jw::convert
