// The one error type of the host: a message a person can act on, and a category that decides the
// exit code of the tools.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace jw::host {

enum class ErrorCategory {
  kNotThisFormat,  // the file is readable but is not a document of this kind
  kDamaged,        // a document of this kind whose structure cannot be read
  kLimitExceeded,  // stopped by a time or output budget
  kIo,             // a file, the filter library or the output cannot be opened, read or written
};

std::string_view CategoryName(ErrorCategory category);

class Error : public std::runtime_error {
 public:
  Error(ErrorCategory category, const std::string& message)
      : std::runtime_error(message), category_(category) {}

  ErrorCategory category() const noexcept { return category_; }

 private:
  ErrorCategory category_;
};

// "PATH: what" with the text of errno value `err`.
[[nodiscard]] Error SystemError(std::string_view path, std::string_view what, int err);

}  // namespace jw::host
