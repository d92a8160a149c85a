#include "convert/package/xml_writer.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "host/error.h"

namespace jw::convert {
namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The bytes of character data written otherwise, as libxml2 writes them.
struct Escape {
  char byte;
  const char* spelling;
};
constexpr Escape kEscapes[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\r', "&#13;"},
};

// What each byte of character data becomes; nullptr: the byte itself.
struct TextEscapes {
  const char* spelling[256] = {};
  constexpr TextEscapes() {
    for (const Escape& e : kEscapes) spelling[static_cast<unsigned char>(e.byte)] = e.spelling;
  }
};
constexpr TextEscapes kTextEscapes;

// Whether any of the 8 bytes in `word` is one of kEscapes: for each such byte value, a
// byte of `word ^ value` is zero exactly where `word` holds it, and the usual test finds whether a
// word has a zero byte. Most of the text has none, and is looked at a word at a time.
bool MayNeedEscape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto hasByte = [word](unsigned char value) {
    const std::uint64_t x = word ^ (kOnes * value);
    return (x - kOnes) & ~x & kHighs;
  };
  std::uint64_t found = 0;
  for (const Escape& e : kEscapes) found |= hasByte(static_cast<unsigned char>(e.byte));
  return found != 0;
}

void AppendEscaped(std::string& out, std::string_view utf8) {
  const char* const data = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t plain = 0;  // start of the bytes not yet appended
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      if (!MayNeedEscape(word)) {
        i += sizeof word;
        continue;
      }
    }
    const std::size_t end = std::min(size, i + sizeof(std::uint64_t));
    for (; i < end; ++i) {
      const char* escape = kTextEscapes.spelling[static_cast<unsigned char>(data[i])];
      if (escape == nullptr) continue;
      out.append(data + plain, i - plain);
      out.append(escape);
      plain = i + 1;
    }
  }
  out.append(data + plain, size - plain);
}

[[noreturn]] void Fail(const char* what) {
  throw host::Error(host::ErrorCategory::kIo, std::string("cannot write XML: ") + what);
}

}  // namespace

XmlWriter::XmlWriter() {
  buffer_ = xmlBufferCreate();
  if (buffer_ == nullptr) Fail("out of memory");
  writer_ = xmlNewTextWriterMemory(buffer_, 0);
  if (writer_ == nullptr) {
    xmlBufferFree(buffer_);
    Fail("out of memory");
  }
}

XmlWriter::XmlWriter(ByteSink& sink) : sink_(&sink) {
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(&XmlWriter::ToSink, nullptr, this, nullptr);
  if (out == nullptr) Fail("out of memory");
  writer_ = xmlNewTextWriter(out);  // owns `out` from here, even on failure
  if (writer_ == nullptr) Fail("out of memory");
}

XmlWriter::~XmlWriter() {
  xmlFreeTextWriter(writer_);
  if (buffer_ != nullptr) xmlBufferFree(buffer_);
}

int XmlWriter::ToSink(void* writer, const char* data, int size) noexcept {
  auto& self = *static_cast<XmlWriter*>(writer);
  if (size == 0) return 0;  // the library's flush when the writer goes, after the sink's end
  try {
    self.sink_->Write(std::string_view(data, static_cast<std::size_t>(size)));
    return size;
  } catch (...) {
    self.sinkFailure_ = std::current_exception();
    return -1;
  }
}

void XmlWriter::Check(int result, const char* what) {
  if (sinkFailure_) std::rethrow_exception(std::exchange(sinkFailure_, nullptr));
  if (result < 0) Fail(what);
}

const unsigned char* XmlWriter::Z(std::string_view text) {
  scratch_.assign(text);
  return reinterpret_cast<const xmlChar*>(scratch_.c_str());
}

void XmlWriter::StartDocument() {
  WritePending();
  Check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes"), "document start");
}

void XmlWriter::EndDocument() {
  WritePending();
  Check(xmlTextWriterEndDocument(writer_), "document end");
}

void XmlWriter::Start(const char* name) {
  WritePending();
  Check(xmlTextWriterStartElement(writer_, X(name)), name);
}

void XmlWriter::End() {
  WritePending();
  Check(xmlTextWriterEndElement(writer_), "element end");
}

void XmlWriter::Attribute(const char* name, std::string_view value) {
  WritePending();
  Check(xmlTextWriterWriteAttribute(writer_, X(name), Z(value)), name);
}

void XmlWriter::Attribute(const char* name, std::int64_t value) {
  Attribute(name, std::to_string(value));
}

void XmlWriter::Text(std::string_view utf8) {
  AppendEscaped(pending_, utf8);
  if (pending_.size() >= kPendingLimit) WritePending();
}

void XmlWriter::Raw(std::string_view markup) {
  if (markup.size() < kPendingLimit) {
    pending_.append(markup);
    if (pending_.size() >= kPendingLimit) WritePending();
    return;
  }
  WritePending();
  WriteRaw(markup);  // a long piece as it is, without a copy
}

void XmlWriter::WritePending() {
  if (pending_.empty()) return;
  WriteRaw(pending_);
  pending_.clear();
}

void XmlWriter::WriteRaw(std::string_view markup) {
  if (markup.size() > static_cast<std::size_t>(INT32_MAX)) Fail("raw markup too long");
  Check(xmlTextWriterWriteRawLen(writer_, reinterpret_cast<const xmlChar*>(markup.data()),
                                 static_cast<int>(markup.size())),
        "raw markup");
}

void XmlWriter::Flush() {
  WritePending();
  Check(xmlTextWriterFlush(writer_), "flush");
}

std::string XmlWriter::TakeText() {
  Flush();
  if (buffer_ == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                     static_cast<std::size_t>(xmlBufferLength(buffer_)));
}

}  // namespace jw::convert
