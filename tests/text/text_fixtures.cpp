#include "tests/text/text_fixtures.h"

#include <gtest/gtest.h>

namespace jw::test {

docwriter::Document BaseDocument(std::uint8_t version) {
  docwriter::Document doc(version);
  doc.page.defaultTabInterval = 0;
  EXPECT_EQ(doc.addFormat(docwriter::ParagraphFormat{}), kBodyFormat);
  return doc;
}

std::uint16_t AddFormat(docwriter::Document& doc, const docwriter::ParagraphFormat& format) {
  const std::size_t before = doc.formats().size();
  const std::uint16_t number = doc.addFormat(format);
  EXPECT_EQ(doc.formats().size(), before + 1) << "format " << number << " is not new";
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
  doc.setRawStreams(WithOpening(body), TextBytes(text));
  return doc.serialize();
}

Lines ReadBody(const Bytes& file, BreakPolicy policy) {
  RecordingHost::Options options;
  options.policy = policy;
  options.maxOutputCalls = 100000;
  RecordingHost host(file, options);
  EXPECT_EQ(host.Open(), 0);
  EXPECT_EQ(host.Section(), 0);
  host.ClearTrace();
  EXPECT_TRUE(host.ReadToEnd(10000));
  EXPECT_FALSE(host.limitReached());
  return host.trace();
}

Lines DefaultFormatLines() {
  return {"SOOutProperty 13 0 0 0", "SOOutProperty 12 1 0 0", "SOOutParaSpacing 2 240 0 0",
          "SOOutProperty 21 0 0 0", "SOOutProperty 23 0 0 0"};
}

Lines ReadStart() {
  return Concat({{"SOOutCharHeight 24", "SOOutFontById 0"}, DefaultFormatLines()});
}

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Lines Repeat(const std::string& line, std::size_t count) { return Lines(count, line); }

std::string CharsOf(const Lines& trace) {
  std::string chars;
  constexpr std::string_view kChar = "SOOutChar ";
  for (const std::string& line : trace)
    if (line.starts_with(kChar)) chars += static_cast<char>(std::stoi(line.substr(kChar.size())));
  return chars;
}

Lines LinesStartingWith(const Lines& trace, std::string_view prefix) {
  Lines out;
  for (const std::string& line : trace)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

}  // namespace jw::test
