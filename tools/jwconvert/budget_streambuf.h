// A streambuf that writes to a file descriptor and stops writing once a budget of bytes is
// spent or a write fails. It never throws: the conversion polls exceeded()/failed() and stops
// the filter itself, since an exception must not cross the filter's C frames.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <streambuf>

namespace jw::jwconvert {

class BudgetStreambuf : public std::streambuf {
 public:
  // A budget of 0 means no limit.
  BudgetStreambuf(int fd, std::uint64_t budget);
  ~BudgetStreambuf() override;

  bool exceeded() const noexcept { return exceeded_; }
  int writeError() const noexcept { return writeErrno_; }  // errno of the failed write, or 0
  bool stopped() const noexcept { return exceeded_ || writeErrno_ != 0; }
  std::uint64_t written() const noexcept { return written_; }

  // Writes out what is buffered; false on failure.
  bool Flush();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WriteAll(const char* data, std::size_t n);
  bool Spend(std::size_t n);

  int fd_;
  std::uint64_t budget_;
  std::uint64_t written_ = 0;
  bool exceeded_ = false;
  int writeErrno_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

}  // namespace jw::jwconvert
