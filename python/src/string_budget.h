// A streambuf that collects a renderer's output in memory and stops collecting once a budget of
// bytes would be passed. It never throws: the conversion polls exceeded() and stops the filter,
// since an exception must not cross the filter's C frames.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

namespace jw::python {

class StringBudget : public std::streambuf {
 public:
  // A budget of 0 means no limit.
  explicit StringBudget(std::uint64_t budget) : budget_(budget) {}

  bool exceeded() const noexcept { return exceeded_; }
  std::string& text() noexcept { return text_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool Fits(std::size_t n);

  std::uint64_t budget_;
  bool exceeded_ = false;
  std::string text_;
};

}  // namespace jw::python
