// The paragraph formats of a DOCX body as paragraph styles: each distinct set of paragraph
// properties is declared once in word/styles.xml ("JW Paragraph 1", "JW Paragraph 2", ...), and a
// paragraph refers to its style by id. A document repeats a handful of formats over thousands of
// paragraphs, and the properties (a dozen tab stops, indents, spacing) are longer than most
// paragraphs' markup.
//
// A hostile stream could report a new format for every paragraph: past kMaxStyles the properties
// are written on the paragraph itself, which reads the same, so memory stays bounded.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/package/xml_writer.h"

namespace jw::convert {

class DocxParagraphStyles {
 public:
  static constexpr std::size_t kMaxStyles = 1024;

  // The paragraph's <w:pPr> for `properties`, a <w:pPr> element another XmlWriter wrote: a
  // reference to the style that holds them, or the properties themselves past kMaxStyles.
  std::string ParagraphProperties(std::string properties);

  // The styles' declarations, children of <w:styles>, each based on `baseStyleId`.
  void WriteStyles(XmlWriter& xml, const char* baseStyleId) const;

 private:
  std::unordered_map<std::string, std::size_t> numbers_;  // from 1, by properties
  std::vector<const std::string*> properties_;            // by number - 1, in numbers_
};

}  // namespace jw::convert
