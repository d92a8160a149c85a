#include "convert/package/xml_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "convert/package/byte_block.h"
#include "host/error.h"

namespace jw::convert {
namespace {

// The bytes of character data written otherwise.
struct Escape {
  char byte;
  const char* spelling;
};
constexpr Escape kEscapes[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\r', "&#13;"},
};

// XML cannot hold the control characters but tab, line feed and CR, not even as references (a
// reader refuses the whole part), so each is written as U+FFFD, as a character the text lost.
constexpr const char* kLostCharacter = "\uFFFD";
constexpr std::uint32_t kLostCodePoint = 0xFFFD;
constexpr bool XmlHolds(unsigned char byte) {
  return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r';
}

// What each byte of character data becomes; nullptr: the byte itself.
struct TextEscapes {
  const char* spelling[256] = {};
  constexpr TextEscapes() {
    for (int byte = 0; byte < 0x20; ++byte)
      if (!XmlHolds(static_cast<unsigned char>(byte))) spelling[byte] = kLostCharacter;
    for (const Escape& e : kEscapes) spelling[static_cast<unsigned char>(e.byte)] = e.spelling;
  }
};
constexpr TextEscapes kTextEscapes;

// Whether any of the kByteBlockSize bytes at `bytes` is one of kEscapes or a control character.
// Most of the text has none, and is looked at a block at a time.
bool MayNeedEscape(const char* bytes) {
  const ByteBlock block = LoadBlock(bytes);
  ByteMask found = Below(block, 0x20);
  for (const Escape& e : kEscapes) found |= Equal(block, e.byte);
  return Any(found);
}

void AppendEscaped(XmlBuffer& out, std::string_view utf8) {
  const char* const data = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t plain = 0;  // start of the bytes not yet appended
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= kByteBlockSize && !MayNeedEscape(data + i)) {
      i += kByteBlockSize;
      continue;
    }
    const std::size_t end = std::min(size, i + kByteBlockSize);
    for (; i < end; ++i) {
      const char* escape = kTextEscapes.spelling[static_cast<unsigned char>(data[i])];
      if (escape == nullptr) continue;
      out.append(data + plain, i - plain);
      out += escape;
      plain = i + 1;
    }
  }
  out.append(data + plain, size - plain);
}

[[noreturn]] void Fail(std::string_view what) {
  throw host::Error(host::ErrorCategory::kIo, "cannot write XML: " + std::string(what));
}

void AppendHexReference(XmlBuffer& out, std::uint32_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char digits[8];
  char* first = std::end(digits);
  do {
    *--first = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  out += "&#x";
  out.append(first, static_cast<std::size_t>(std::end(digits) - first));
  out += ';';
}

// The length of the UTF-8 sequence at the start of `bytes` and its code point; 0 when it is no
// whole sequence.
std::size_t DecodeSequence(std::string_view bytes, std::uint32_t& value) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (size == 0 || lead >= 0xF8 || bytes.size() < size) return 0;
  value = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  return size;
}

// An attribute's value: the bytes of kEscapes but CR, and tab, line feed and CR as references,
// which an XML reader would otherwise read as spaces; other control characters as U+FFFD.
// Without the declaration's encoding, non-ASCII characters are references too, and a byte of no
// whole sequence is one of its own.
void AppendAttributeValue(XmlBuffer& out, std::string_view value, bool keepUtf8) {
  std::size_t i = 0;
  while (i < value.size()) {
    const auto byte = static_cast<unsigned char>(value[i]);
    switch (byte) {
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
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (!XmlHolds(byte)) {
          if (keepUtf8)
            out += kLostCharacter;
          else
            AppendHexReference(out, kLostCodePoint);
          break;
        }
        if (byte < 0x80 || keepUtf8) {
          out += static_cast<char>(byte);
          break;
        }
        std::uint32_t codePoint = 0;
        if (const std::size_t size = DecodeSequence(value.substr(i), codePoint); size != 0) {
          AppendHexReference(out, codePoint);
          i += size;
          continue;
        }
        AppendHexReference(out, byte);
        break;
    }
    ++i;
  }
}

}  // namespace

void XmlWriter::StartDocument() {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  declared_ = true;
}

void XmlWriter::EndDocument() {
  while (!nameEnds_.empty()) End();
  out_ += '\n';
  HandOnWhenFull();
}

void XmlWriter::Start(std::string_view name) {
  CloseStartTag();
  out_ += '<';
  out_ += name;
  openNames_ += name;
  nameEnds_.push_back(openNames_.size());
  startTagOpen_ = true;
}

void XmlWriter::End() {
  if (nameEnds_.empty()) Fail("element end");
  nameEnds_.pop_back();
  const std::size_t nameStart = nameEnds_.empty() ? 0 : nameEnds_.back();
  if (startTagOpen_) {
    out_ += "/>";
    startTagOpen_ = false;
  } else {
    out_ += "</";
    out_ += std::string_view(openNames_).substr(nameStart);
    out_ += '>';
  }
  openNames_.resize(nameStart);
  HandOnWhenFull();
}

void XmlWriter::Attribute(std::string_view name, std::string_view value) {
  if (!startTagOpen_) Fail(name);
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  AppendAttributeValue(out_, value, declared_);
  out_ += '"';
}

void XmlWriter::Attribute(std::string_view name, std::int64_t value) {
  char digits[24];  // an int64 in decimal, with its sign
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  Attribute(name, std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
}

// Empty text leaves an element empty: "<a/>".
void XmlWriter::Text(std::string_view utf8) {
  if (utf8.empty()) return;
  CloseStartTag();
  AppendEscaped(out_, utf8);
  HandOnWhenFull();
}

void XmlWriter::Raw(std::string_view markup) {
  if (markup.empty()) return;
  CloseStartTag();
  if (sink_ != nullptr && markup.size() >= kHandOnSize) {
    HandOn();
    sink_->Write(markup);  // a long piece as it is, without a copy
    return;
  }
  out_ += markup;
  HandOnWhenFull();
}

XmlBuffer::XmlBuffer(std::size_t capacity)
    : bytes_(new char[capacity]), next_(bytes_.get()), end_(bytes_.get() + capacity) {}

void XmlBuffer::Grow(std::size_t size) {
  const std::size_t used = this->size();
  const std::size_t capacity =
      std::max(2 * static_cast<std::size_t>(end_ - bytes_.get()), used + size);
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), bytes_.get(), used);
  bytes_ = std::move(grown);
  next_ = bytes_.get() + used;
  end_ = bytes_.get() + capacity;
}

void XmlWriter::HandOn() {
  if (out_.empty()) return;
  sink_->Write(out_.view());
  out_.clear();
}

void XmlWriter::Flush() {
  if (sink_ != nullptr) HandOn();
}

std::string XmlWriter::TakeText() {
  Flush();
  std::string text(out_.view());
  out_.clear();
  return text;
}

}  // namespace jw::convert
