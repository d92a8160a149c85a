// The byte sink the renderers write to as events arrive. A stream write per character would
// cost more than the whole filter, so small writes are gathered, but only up to the end of the
// line: every renderer ends a paragraph with one, so a paragraph is out once its break has
// come, and memory stays flat. Renderers flush it when the document ends.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "convert/utf8.h"

namespace jw::convert {

class Output {
 public:
  explicit Output(std::ostream& stream) : stream_(stream) { buffer_.reserve(kCapacity); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }

  void Write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kCapacity || text.find('\n') != std::string_view::npos) Flush();
  }
  void Put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kCapacity || c == '\n') Flush();
  }
  void PutUtf8(char32_t codePoint) {
    if (codePoint < 0x80) {
      Put(static_cast<char>(codePoint));
      return;
    }
    AppendUtf8(buffer_, codePoint);
    if (buffer_.size() >= kCapacity) Flush();
  }
  void Flush() {
    if (buffer_.empty()) return;
    stream_.write(buffer_.data(), std::ssize(buffer_));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kCapacity = 16 * 1024;
  std::ostream& stream_;
  std::string buffer_;
};

}  // namespace jw::convert
