#include "src/string_budget.h"

namespace jw::python {

bool StringBudget::Fits(std::size_t n) {
  if (exceeded_) return false;
  if (budget_ != 0 && text_.size() + n > budget_) {
    exceeded_ = true;
    return false;
  }
  return true;
}

StringBudget::int_type StringBudget::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  // Past the budget the byte is dropped but accepted, so the stream stays good and the renderer
  // runs on until the filter stops.
  if (Fits(1)) text_.push_back(traits_type::to_char_type(ch));
  return ch;
}

std::streamsize StringBudget::xsputn(const char* s, std::streamsize n) {
  if (n > 0 && Fits(static_cast<std::size_t>(n))) text_.append(s, static_cast<std::size_t>(n));
  return n;
}

}  // namespace jw::python
