/*
 * Collects output in a 64 KiB array and passes it to the descriptor in chunks, charging each chunk
 * to the budget before it is written. The stream's entry points and the destructor meet in Flush,
 * which asks Spend first and then calls WriteAll. Once either refuses, later chunks are dropped.
 */
#include "tools/jwconvert/budget_streambuf.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jw::jwconvert {

BudgetStreambuf::BudgetStreambuf(int fd, std::uint64_t budget) : fd_(fd), budget_(budget) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

BudgetStreambuf::~BudgetStreambuf() { Flush(); }

// Charges a whole chunk, so output ends on a chunk boundary: with a budget of 100000, the first
// 65536 bytes go out and a second full chunk (131072 in total) is dropped entirely, though
// written_ counts it.
bool BudgetStreambuf::Spend(std::size_t n) {
  if (stopped()) return false;
  written_ += n;
  if (budget_ != 0 && written_ > budget_) {
    exceeded_ = true;
    return false;
  }
  return true;
}

bool BudgetStreambuf::WriteAll(const char* data, std::size_t n) {
  while (n > 0 && writeErrno_ == 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      writeErrno_ = errno;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return writeErrno_ == 0;
}

bool BudgetStreambuf::Flush() {
  const auto n = static_cast<std::size_t>(pptr() - pbase());
  // Emptied even when the bytes are about to be dropped: overflow and xsputn count on free room
  // after a Flush, and xsputn would otherwise loop without end.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (n == 0) return !stopped();
  if (!Spend(n)) return false;
  return WriteAll(buffer_.data(), n);
}

BudgetStreambuf::int_type BudgetStreambuf::overflow(int_type ch) {
  Flush();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  // Once stopped, output is dropped rather than reported as a stream error, so a renderer goes
  // on as usual until the conversion notices.
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize BudgetStreambuf::xsputn(const char* s, std::streamsize n) {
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

int BudgetStreambuf::sync() { return Flush() ? 0 : -1; }

}  // namespace jw::jwconvert
