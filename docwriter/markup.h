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
  // An error in markup given apart from the source, named by `part`; line() is 0.
  MarkupError(const std::string& part, const std::string& message)
      : std::runtime_error(part + ": " + message), line_(0) {}
  size_t line() const { return line_; }

 private:
  size_t line_;
};

enum class TextEncoding : uint8_t {
  kUtf8,   // text is UTF-8 and is written in code page 437
  kBytes,  // text bytes are written as they are
};

// What follows the end of the text (Content::EndText), which real files hold and the lines of a
// markup never say. `records` are inline tags that write no character, and {run N}: a record
// owning N characters more than the text has. `text` is owned by no record, in the markup's
// encoding.
struct TrailingContent {
  std::string_view records;
  std::string_view text;
};

// Throws MarkupError for input that is not valid markup.
Document ParseMarkup(std::string_view source, uint8_t version,
                     TextEncoding encoding = TextEncoding::kUtf8, TrailingContent trailing = {});

}  // namespace jw::docwriter
