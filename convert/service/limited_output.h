// Where a conversion writes: a streambuf that stops taking bytes once a budget is spent or a write
// fails. It never throws; the conversion polls stopped() and stops the filter itself, since an
// exception must not cross the filter's C frames. Bytes are gathered and handed on in blocks, so
// the budget is checked once a block rather than once a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "host/error.h"

namespace jw::convert {

class LimitedOutput : public std::streambuf {
 public:
  // A budget of 0 means no limit. `destination` names where the bytes go, in a write error.
  LimitedOutput(std::uint64_t budget, std::string destination);
  LimitedOutput(const LimitedOutput&) = delete;
  LimitedOutput& operator=(const LimitedOutput&) = delete;

  std::uint64_t budget() const noexcept { return budget_; }
  bool exceeded() const noexcept { return exceeded_; }
  int writeError() const noexcept { return writeErrno_; }  // errno of the failed write, or 0
  bool stopped() const noexcept { return exceeded_ || writeErrno_ != 0; }

  // Hands on what is gathered; false once stopped.
  bool Flush();
  // The error a failed write is reported as.
  host::Error WriteFailure() const;

 protected:
  // Takes bytes within the budget; returns 0, or the errno of a failed write.
  virtual int Deliver(const char* data, std::size_t n) = 0;

  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Spend(std::size_t n);

  std::uint64_t budget_;
  std::string destination_;
  std::uint64_t written_ = 0;
  bool exceeded_ = false;
  int writeErrno_ = 0;
  // On the heap: a conversion may run on a thread with a small stack. Not zeroed: only what the
  // renderer put there is delivered.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;
  std::unique_ptr<char[]> buffer_{new char[kBufferSize]};
};

// Output to a file descriptor the caller owns.
class FileDescriptorOutput final : public LimitedOutput {
 public:
  FileDescriptorOutput(int fd, std::string destination, std::uint64_t budget);
  // What is gathered still goes out, also after a failed conversion: standard output shows what
  // came before the failure.
  ~FileDescriptorOutput() override;

 private:
  int Deliver(const char* data, std::size_t n) override;

  int fd_;
};

// Output collected in memory. Running out of memory is a write that fails with ENOMEM.
class StringOutput final : public LimitedOutput {
 public:
  explicit StringOutput(std::uint64_t budget) : LimitedOutput(budget, "memory") {}

  // Complete once Flush() has been called.
  std::string& text() noexcept { return text_; }

 private:
  int Deliver(const char* data, std::size_t n) override;

  std::string text_;
};

// Output that is counted against the budget and then dropped.
class DiscardedOutput final : public LimitedOutput {
 public:
  explicit DiscardedOutput(std::uint64_t budget) : LimitedOutput(budget, "nowhere") {}

 private:
  int Deliver(const char* /*data*/, std::size_t /*n*/) override { return 0; }
};

}  // namespace jw::convert
