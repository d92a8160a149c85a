/*
 * Writes XML through a libxml2 text writer, into a memory buffer or to a C file. Text and raw
 * markup collect in pending_ in call order and reach the writer in larger pieces. Calls that open,
 * close or attribute an element write pending_ out first, since a tag would otherwise overtake the
 * text before it. Negative libxml2 results become host::Error through Check().
 */
#include "convert/xml_writer.h"

#include <libxml/xmlwriter.h>

#include <string>

#include "host/error.h"

namespace jw::convert {
namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// What each byte of character data becomes; nullptr: the byte itself.
struct TextEscapes {
  const char* spelling[256] = {};
  constexpr TextEscapes() {
    spelling[static_cast<unsigned char>('&')] = "&amp;";
    spelling[static_cast<unsigned char>('<')] = "&lt;";
    spelling[static_cast<unsigned char>('>')] = "&gt;";
    spelling[static_cast<unsigned char>('"')] = "&quot;";
    // An XML parser turns a literal carriage return into a line feed; the character reference
    // keeps it.
    spelling[static_cast<unsigned char>('\r')] = "&#13;";
  }
};
constexpr TextEscapes kTextEscapes;

// Copies the runs between escapes whole: for a&b it appends a, the ampersand's escape and, after
// the loop, b.
void AppendEscaped(std::string& out, std::string_view utf8) {
  std::size_t plain = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indices where char is signed.
    const char* escape = kTextEscapes.spelling[static_cast<unsigned char>(utf8[i])];
    if (escape == nullptr) continue;
    out.append(utf8.data() + plain, i - plain);
    out.append(escape);
    plain = i + 1;
  }
  out.append(utf8.data() + plain, utf8.size() - plain);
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
    // The destructor does not run when a constructor throws, so the buffer has to be freed here.
    xmlBufferFree(buffer_);
    Fail("out of memory");
  }
}

XmlWriter::XmlWriter(std::FILE* file) {
  xmlOutputBufferPtr out = xmlOutputBufferCreateFile(file, nullptr);
  if (out == nullptr) Fail("out of memory");
  writer_ = xmlNewTextWriter(out);  // owns `out` from here, even on failure
  if (writer_ == nullptr) Fail("out of memory");
}

XmlWriter::~XmlWriter() {
  // The writer goes first because freeing it still flushes into the buffer. What is left in
  // pending_ is not written, so Flush() or EndDocument() has to come before destruction.
  xmlFreeTextWriter(writer_);
  if (buffer_ != nullptr) xmlBufferFree(buffer_);
}

void XmlWriter::Check(int result, const char* what) {
  if (result < 0) Fail(what);
}

// libxml2 expects a terminating zero, which a string_view need not have. The result points into
// scratch_ and holds until the next call; a zero byte inside the text ends the value early.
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

// Has to follow Start() before any text or markup is written: that closes the start tag, after
// which libxml2 refuses attributes.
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
  // Even an empty raw write would close an open start tag, and the next Attribute() would then
  // fail.
  if (pending_.empty()) return;
  WriteRaw(pending_);
  pending_.clear();
}

void XmlWriter::WriteRaw(std::string_view markup) {
  // libxml2 takes the length as an int, so a longer piece has to be refused before the cast.
  if (markup.size() > static_cast<std::size_t>(INT32_MAX)) Fail("raw markup too long");
  Check(xmlTextWriterWriteRawLen(writer_, reinterpret_cast<const xmlChar*>(markup.data()),
                                 static_cast<int>(markup.size())),
        "raw markup");
}

void XmlWriter::Flush() {
  WritePending();
  Check(xmlTextWriterFlush(writer_), "flush");
}

// Copies the buffer without emptying it, so a later call returns the earlier text again. A writer
// on a file has no buffer and gives an empty string.
std::string XmlWriter::TakeText() {
  Flush();
  if (buffer_ == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                     static_cast<std::size_t>(xmlBufferLength(buffer_)));
}

}  // namespace jw::convert
