/*
 * Numbers each distinct properties string from 1 in order of first use. Paragraphs carry the
 * number as a reference and WriteStyles declares the same numbers, so it has to run after the last
 * paragraph.
 */
#include "convert/package/docx_paragraph_styles.h"

#include <fmt/format.h>

#include <utility>

namespace jw::convert {
namespace {

std::string StyleId(std::size_t number) { return fmt::format("P{}", number); }

}  // namespace

std::string DocxParagraphStyles::ParagraphProperties(std::string properties) {
  auto it = numbers_.find(properties);
  if (it == numbers_.end()) {
    // Formats already numbered still get their reference when the table is full.
    if (properties_.size() == kMaxStyles) return properties;
    it = numbers_.emplace(std::move(properties), properties_.size() + 1).first;
    // Points at the map's own key, whose address survives rehashing, so the string is stored once.
    properties_.push_back(&it->first);
  }
  return fmt::format("<w:pPr><w:pStyle w:val=\"{}\"/></w:pPr>", StyleId(it->second));
}

void DocxParagraphStyles::WriteStyles(XmlWriter& xml, const char* baseStyleId) const {
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    xml.Start("w:style");
    xml.Attribute("w:type", "paragraph");
    xml.Attribute("w:customStyle", "1");
    xml.Attribute("w:styleId", StyleId(i + 1));
    xml.Start("w:name");
    xml.Attribute("w:val", fmt::format("JW Paragraph {}", i + 1));
    xml.End();
    xml.Start("w:basedOn");
    xml.Attribute("w:val", baseStyleId);
    xml.End();
    xml.Raw(*properties_[i]);
    xml.End();  // w:style
  }
}

}  // namespace jw::convert
