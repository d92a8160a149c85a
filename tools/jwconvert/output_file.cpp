#include "tools/jwconvert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/error.h"

namespace jw::jwconvert {
namespace fs = std::filesystem;

PendingOutput::PendingOutput(fs::path finalPath) : final_(std::move(finalPath)) {
  const fs::path dir = final_.has_parent_path() ? final_.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw host::SystemError(dir.string(), "cannot create directory", ec.value());

  // mkstemp gives an exclusive, fresh name; the mode is then widened to what a plain create
  // would give under the user's umask.
  std::string pattern = (dir / ("." + final_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) throw host::SystemError(final_.string(), "cannot write", errno);
  temp_ = pattern;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

PendingOutput::~PendingOutput() { Discard(); }

void PendingOutput::Commit() {
  if (fd_ < 0) throw host::Error(host::ErrorCategory::kIo, final_.string() + ": already closed");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    throw host::SystemError(final_.string(), "cannot write", err);
  }
  if (::rename(temp_.c_str(), final_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    throw host::SystemError(final_.string(), "cannot write", err);
  }
  temp_.clear();
}

void PendingOutput::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace jw::jwconvert
