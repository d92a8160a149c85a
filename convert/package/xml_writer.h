// The XML writer of every part of the packaged formats: elements, attributes, escaped character
// data and markup made ahead (Raw), written into one buffer. It writes what libxml2's
// xmlTextWriter wrote for the same calls, byte for byte, so that packages made before and after
// are alike: an empty element closes as "<a/>", the declaration ends in a newline and so does
// the document, and an attribute of a writer without the declaration spells each non-ASCII
// character as a character reference (the run and paragraph properties made ahead are such).
// Only a control character XML cannot hold, which the library wrote as it is, is U+FFFD here.
// Loading a library for this cost more than the rest of a one-page package, and its calls more
// than the escaping.
//
// A writer writes either into memory (small parts, taken whole with TakeText) or into a sink it
// does not own (the long parts, straight into their zip entry, a buffer at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/package/byte_sink.h"

namespace jw::convert {

// Bytes appended at a cursor: a std::string's append costs several times the copy of the short
// pieces of markup a package is mostly made of.
class XmlBuffer {
 public:
  explicit XmlBuffer(std::size_t capacity);
  void append(const char* data, std::size_t size) {
    if (static_cast<std::size_t>(end_ - next_) < size) Grow(size);
    std::memcpy(next_, data, size);
    next_ += size;
  }
  XmlBuffer& operator+=(std::string_view bytes) {
    append(bytes.data(), bytes.size());
    return *this;
  }
  XmlBuffer& operator+=(char c) {
    if (next_ == end_) Grow(1);
    *next_++ = c;
    return *this;
  }
  std::string_view view() const { return {bytes_.get(), size()}; }
  std::size_t size() const { return static_cast<std::size_t>(next_ - bytes_.get()); }
  bool empty() const { return next_ == bytes_.get(); }
  void clear() { next_ = bytes_.get(); }

 private:
  void Grow(std::size_t size);

  std::unique_ptr<char[]> bytes_;
  char* next_;
  char* end_;
};

class XmlWriter {
 public:
  XmlWriter() : out_(kMemoryStart) {}  // into memory
  // Into `sink`, which must outlive the writer.
  explicit XmlWriter(ByteSink& sink) : sink_(&sink), out_(2 * kHandOnSize) {}
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
  void StartDocument();
  // Closes every open element.
  void EndDocument();

  void Start(std::string_view name);
  // Throws when no element is open.
  void End();
  // An element with attributes only: Start(name), then Attribute calls, then End(). Throws when
  // the start tag is already closed.
  void Attribute(std::string_view name, std::string_view value);
  void Attribute(std::string_view name, std::int64_t value);
  // Character data, UTF-8; the writer escapes it.
  void Text(std::string_view utf8);
  // Markup written as it is: only for XML another XmlWriter wrote.
  void Raw(std::string_view markup);

  // Writes out what the writer holds back.
  void Flush();
  // The memory writer's text so far (call after EndDocument).
  std::string TakeText();

 private:
  // What is gathered goes to the sink once it is this long: one sink call per small piece would
  // cost more than the piece.
  static constexpr std::size_t kHandOnSize = 1 << 16;
  static constexpr std::size_t kMemoryStart = 1024;  // a small part's size, or a run's start

  void CloseStartTag() {
    if (!startTagOpen_) return;
    out_ += '>';
    startTagOpen_ = false;
  }
  void HandOnWhenFull() {
    if (sink_ != nullptr && out_.size() >= kHandOnSize) HandOn();
  }
  void HandOn();

  ByteSink* sink_ = nullptr;
  XmlBuffer out_;  // written, not yet handed on
  // The open elements' names, one after another, and where each ends.
  std::string openNames_;
  std::vector<std::size_t> nameEnds_;
  bool startTagOpen_ = false;  // the last element's start tag still takes attributes
  bool declared_ = false;      // StartDocument was called: attributes keep UTF-8 as it is
};

}  // namespace jw::convert
