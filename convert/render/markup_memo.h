// The markup that depends on a format alone, not on the document: HTML's paragraph and span start
// tags and the font stacks of its head, and what a font's name declares (its class, pitch and
// stand-ins), which RTF's font table writes. A batch of small documents spends most of its time
// making these again for every document, although the documents of one collection use the same
// few formats and fonts; a caller that converts many documents (a batch's worker) keeps one memo
// and hands it to each renderer (RenderOptions::memo), and a renderer without one keeps its own.
// Used by one renderer at a time; each cache starts afresh when full (MarkupCache).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/render/char_format.h"
#include "convert/render/font_family.h"
#include "convert/render/markup_cache.h"
#include "convert/render/paragraph_format.h"

namespace jw::convert {

struct HtmlFontRule {
  std::string stack;  // the CSS font stack
  bool fixedPitch = false;
};

class MarkupMemo {
 public:
  // <p ...> by the paragraph's format and whether its tabs are laid out at their stops.
  MarkupCache<std::pair<ParagraphFormat, bool>> htmlParagraphStarts;
  // <span ...> (or "" for a run that needs none) by the run's format and whether its font is
  // one of the document's table, which gives the span its class.
  MarkupCache<std::pair<CharFormat, bool>> htmlSpanStarts;
  // By the font's name.
  std::vector<std::pair<std::string, HtmlFontRule>> htmlFontRules;

  // DeclarationOf(name), made once.
  const FontDeclaration& Declaration(const std::string& name) {
    for (const auto& [known, declared] : declarations_) {
      if (known == name) return declared;
    }
    if (declarations_.size() == kMarkupCacheCapacity) declarations_.clear();
    return declarations_.emplace_back(name, DeclarationOf(name)).second;
  }

 private:
  std::vector<std::pair<std::string, FontDeclaration>> declarations_;
};

}  // namespace jw::convert
