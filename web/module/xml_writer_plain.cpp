// The browser build has no libxml2: its XML writer writes the bytes libxml2's text writer writes
// for these calls (no indentation; an element with no content closed as "/>", empty text being
// no content; attribute values with & < > " and the whitespace controls as references, UTF-8 as
// it is), so the parts are jwconvert's.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/package/xml_writer.h"
#include "host/error.h"

// The writer's state, which the header names only as libxml2's type.
struct _xmlTextWriter {
  std::vector<std::string> open;  // the elements not yet ended, outermost first
  bool tagOpen = false;           // the last start tag still takes attributes
};

namespace jw::convert {
namespace {

constexpr std::size_t kSinkBlock = std::size_t{1} << 16;

[[noreturn]] void Fail(const char* what) {
  throw host::Error(host::ErrorCategory::kIo, std::string("cannot write XML: ") + what);
}

// What each byte of character data becomes; nullptr: the byte itself.
struct TextEscapes {
  const char* spelling[256] = {};
  constexpr TextEscapes() {
    spelling[static_cast<unsigned char>('&')] = "&amp;";
    spelling[static_cast<unsigned char>('<')] = "&lt;";
    spelling[static_cast<unsigned char>('>')] = "&gt;";
    spelling[static_cast<unsigned char>('"')] = "&quot;";
    spelling[static_cast<unsigned char>('\r')] = "&#13;";
  }
};
constexpr TextEscapes kTextEscapes;

// The plain stretches between escapes go out whole: most text has no escape at all.
void AppendTextEscaped(std::string& out, std::string_view utf8) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char* escape = kTextEscapes.spelling[static_cast<unsigned char>(utf8[i])];
    if (escape == nullptr) continue;
    out.append(utf8.data() + plain, i - plain);
    out.append(escape);
    plain = i + 1;
  }
  out.append(utf8.data() + plain, utf8.size() - plain);
}

void AppendAttributeEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

XmlWriter::XmlWriter() : writer_(new _xmlTextWriter) {}

XmlWriter::XmlWriter(ByteSink& sink) : writer_(new _xmlTextWriter), sink_(&sink) {}

// buffer_ is libxml2's memory buffer, which this writer has no use for.
XmlWriter::~XmlWriter() {
  delete writer_;
  buffer_ = nullptr;
}

void XmlWriter::Check(int /*result*/, const char* /*what*/) {}

const unsigned char* XmlWriter::Z(std::string_view text) {
  scratch_.assign(text);
  return reinterpret_cast<const unsigned char*>(scratch_.c_str());
}

int XmlWriter::ToSink(void* /*writer*/, const char* /*data*/, int size) noexcept { return size; }

// Everything written gathers in pending_ and goes to the sink a block at a time.
void XmlWriter::WriteRaw(std::string_view markup) {
  if (markup.empty()) return;  // no content: the element may still close as "/>"
  if (writer_->tagOpen) {
    pending_ += '>';
    writer_->tagOpen = false;
  }
  pending_.append(markup);
  if (sink_ != nullptr && pending_.size() >= kSinkBlock) WritePending();
}

void XmlWriter::WritePending() {
  if (sink_ == nullptr || pending_.empty()) return;
  sink_->Write(pending_);
  pending_.clear();
}

void XmlWriter::StartDocument() {
  WriteRaw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

void XmlWriter::EndDocument() {
  while (!writer_->open.empty()) End();
  WriteRaw("\n");
}

void XmlWriter::Start(const char* name) {
  WriteRaw("<");
  pending_ += name;
  writer_->open.emplace_back(name);
  writer_->tagOpen = true;
}

void XmlWriter::End() {
  if (writer_->open.empty()) Fail("element end");
  if (writer_->tagOpen) {
    pending_ += "/>";
    writer_->tagOpen = false;
  } else {
    pending_ += "</";
    pending_ += writer_->open.back();
    pending_ += '>';
  }
  writer_->open.pop_back();
  if (sink_ != nullptr && pending_.size() >= kSinkBlock) WritePending();
}

void XmlWriter::Attribute(const char* name, std::string_view value) {
  if (!writer_->tagOpen) Fail(name);
  pending_ += ' ';
  pending_ += name;
  pending_ += "=\"";
  AppendAttributeEscaped(pending_, value);
  pending_ += '"';
}

void XmlWriter::Attribute(const char* name, std::int64_t value) {
  Attribute(name, std::to_string(value));
}

void XmlWriter::Text(std::string_view utf8) {
  if (utf8.empty()) return;
  if (writer_->tagOpen) {
    pending_ += '>';
    writer_->tagOpen = false;
  }
  AppendTextEscaped(pending_, utf8);
  if (sink_ != nullptr && pending_.size() >= kSinkBlock) WritePending();
}

void XmlWriter::Raw(std::string_view markup) { WriteRaw(markup); }

void XmlWriter::Flush() { WritePending(); }

std::string XmlWriter::TakeText() {
  if (sink_ != nullptr) {
    Flush();
    return {};
  }
  return pending_;
}

}  // namespace jw::convert
