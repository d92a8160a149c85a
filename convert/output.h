// The byte sink the renderers write to as events arrive; nothing is held back beyond what a
// renderer chooses to keep for the paragraph in progress.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "convert/utf8.h"

namespace jw::convert {

class Output {
 public:
  explicit Output(std::ostream& stream) : stream_(stream) {}

  void Write(std::string_view text) { stream_.write(text.data(), std::ssize(text)); }
  void Put(char c) { stream_.put(c); }
  void PutUtf8(char32_t codePoint) {
    scratch_.clear();
    AppendUtf8(scratch_, codePoint);
    Write(scratch_);
  }

 private:
  std::ostream& stream_;
  std::string scratch_;
};

}  // namespace jw::convert
