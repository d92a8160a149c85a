#include "convert/service/limited_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace jw::convert {

LimitedOutput::LimitedOutput(std::uint64_t budget, std::string destination)
    : budget_(budget), destination_(std::move(destination)) {
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

host::Error LimitedOutput::WriteFailure() const {
  return host::SystemError(destination_, "cannot write", writeErrno_);
}

bool LimitedOutput::Spend(std::size_t n) {
  if (stopped()) return false;
  written_ += n;
  if (budget_ != 0 && written_ > budget_) {
    exceeded_ = true;
    return false;
  }
  return true;
}

bool LimitedOutput::Flush() {
  const auto n = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.get(), buffer_.get() + kBufferSize);
  if (n == 0) return !stopped();
  if (!Spend(n)) return false;
  writeErrno_ = Deliver(buffer_.get(), n);
  return writeErrno_ == 0;
}

LimitedOutput::int_type LimitedOutput::overflow(int_type ch) {
  Flush();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  // Once stopped, output is dropped rather than reported as a stream error, so a renderer goes
  // on as usual until the conversion notices.
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize LimitedOutput::xsputn(const char* s, std::streamsize n) {
  const std::streamsize total = n;
  while (n > 0) {
    if (pptr() == epptr()) Flush();
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    const std::streamsize k = n < room ? n : room;
    std::memcpy(pptr(), s, static_cast<std::size_t>(k));
    pbump(static_cast<int>(k));
    s += k;
    n -= k;
  }
  return total;
}

int LimitedOutput::sync() { return Flush() ? 0 : -1; }

FileDescriptorOutput::FileDescriptorOutput(int fd, std::string destination, std::uint64_t budget)
    : LimitedOutput(budget, std::move(destination)), fd_(fd) {}

FileDescriptorOutput::~FileDescriptorOutput() { Flush(); }

int FileDescriptorOutput::Deliver(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

int StringOutput::Deliver(const char* data, std::size_t n) {
  // An exception would reach the std::ostream, which swallows it and drops the rest of the
  // output without a word: running out of memory is a failed write instead.
  try {
    text_.append(data, n);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

}  // namespace jw::convert
