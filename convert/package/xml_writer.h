// libxml2's xmlTextWriter behind a small interface that throws on failure: every XML part of the
// packaged formats is written with it, so elements and attributes are the library's. Character
// data is escaped here, from a table, as the library escapes it (& < > " and CR), because going
// through the library's own call copies and scans the text several times. The long parts write
// their repeated markup, made ahead, with Raw().
//
// A writer writes either into memory (small parts, taken whole with TakeText) or into a sink it
// does not own (the long parts, straight into their zip entry, a buffer at a time).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "convert/package/byte_sink.h"

struct _xmlTextWriter;
struct _xmlBuffer;

namespace jw::convert {

class XmlWriter {
 public:
  XmlWriter();                         // into memory
  explicit XmlWriter(ByteSink& sink);  // into `sink`, which must outlive the writer
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;
  ~XmlWriter();

  // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
  void StartDocument();
  // Closes every open element.
  void EndDocument();

  void Start(const char* name);
  void End();
  // An element with attributes only: Start(name), then Attribute calls, then End().
  void Attribute(const char* name, std::string_view value);
  void Attribute(const char* name, std::int64_t value);
  // Character data, UTF-8; the writer escapes it.
  void Text(std::string_view utf8);
  // Markup written as it is: only for XML another XmlWriter wrote.
  void Raw(std::string_view markup);

  // Writes out what the writer holds back.
  void Flush();
  // The memory writer's text so far (call after EndDocument).
  std::string TakeText();

 private:
  // Text and Raw markup gather here and go to the library a buffer at a time, and before any
  // other call, which may close a start tag: one library call per small piece costs more than
  // the piece.
  static constexpr std::size_t kPendingLimit = 1 << 16;
  void WritePending();
  void WriteRaw(std::string_view markup);
  void Check(int result, const char* what);
  const unsigned char* Z(std::string_view text);  // NUL-terminated copy, valid until next call
  static int ToSink(void* writer, const char* data, int size) noexcept;

  _xmlTextWriter* writer_ = nullptr;
  _xmlBuffer* buffer_ = nullptr;
  ByteSink* sink_ = nullptr;
  // What the sink threw inside the library's write call, which cannot pass through C: thrown
  // again when the library reports the failed write.
  std::exception_ptr sinkFailure_;
  std::string scratch_;
  std::string pending_;
};

}  // namespace jw::convert
