// The plain-text markup that jwmake turns into documents (docs/jwmake-markup.md describes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "docwriter/document.h"

namespace jw::docwriter {

class MarkupError : public std::runtime_error {
 public:
  MarkupError(size_t line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  size_t line() const { return line_; }

 private:
  size_t line_;
};

enum class TextEncoding : uint8_t {
  kUtf8,   // text is UTF-8 and is written in code page 437
  kBytes,  // text bytes are written as they are
};

// Throws MarkupError for input that is not valid markup.
Document parseMarkup(std::string_view source, uint8_t version,
                     TextEncoding encoding = TextEncoding::kUtf8);

}  // namespace jw::docwriter
