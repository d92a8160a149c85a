/*
 * Builds test documents through docwriter and throws as soon as a format gets a number the tests
 * do not expect. RawDocument layers the pieces: the base document, the opening records in front of
 * the body, then the serialized bytes.
 */
#include "tests/support/text_documents.h"

#include <stdexcept>
#include <string>

namespace jw::test {

docwriter::Document BaseDocument(std::uint8_t version) {
  docwriter::Document doc(version);
  doc.page.defaultTabInterval = 0;
  if (doc.AddFormat(docwriter::ParagraphFormat{}) != kBodyFormat)
    throw std::logic_error("the default format is not format " + std::to_string(kBodyFormat));
  return doc;
}

std::uint16_t AddFormat(docwriter::Document& doc, const docwriter::ParagraphFormat& format) {
  const std::size_t before = doc.formats().size();
  const std::uint16_t number = doc.AddFormat(format);
  // The count of formats tells a new format from a reused one, which the returned number alone
  // cannot.
  if (doc.formats().size() != before + 1)
    throw std::logic_error("format " + std::to_string(number) + " is not new");
  return number;
}

Records Opening(std::uint16_t format, std::uint8_t param) {
  return {{0, 0xAA, 0}, {21, 0, 0}, {0x40, param, format}};
}

Records WithOpening(const Records& body, std::uint16_t format) {
  Records all = Opening(format);
  all.insert(all.end(), body.begin(), body.end());
  return all;
}

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes RawDocument(const Records& body, std::string_view text, std::uint8_t version) {
  docwriter::Document doc = BaseDocument(version);
  // The opening keeps param 0 here, so the characters of the text are left to the records of the
  // body.
  doc.SetRawStreams(WithOpening(body), TextBytes(text));
  return doc.Serialize();
}

}  // namespace jw::test
