// The page a styled format is given: the document's width, margins and default tab interval where
// they make sense, and for what the document does not store (the page height, the top and bottom
// margins) the paper the user chose. A geometry that cannot be a page is replaced by the paper's
// defaults, with a warning that says what was wrong, so that no package carries a broken page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/document_facts.h"

namespace jw::convert {

enum class Paper { kLetter, kA4 };

// "letter" or "a4", in any letter case.
std::optional<Paper> ParsePaper(std::string_view name);
// The names ParsePaper takes, for a usage message listing the choices.
std::span<const std::string_view> PaperNames();

// All in twips.
struct PageLayout {
  std::int32_t width = 12240;  // US Letter, 8.5 in
  std::int32_t height = 15840;
  std::int32_t leftMargin = 1440;
  std::int32_t rightMargin = 1440;
  std::int32_t topMargin = 1440;
  std::int32_t bottomMargin = 1440;
  std::int32_t defaultTabInterval = 720;
};

struct ResolvedPage {
  PageLayout layout;
  std::string warning;  // empty when the document's own geometry was used
};

// The page for a document with these facts on `paper`.
ResolvedPage ResolvePageLayout(const host::DocumentFacts& facts, Paper paper);

}  // namespace jw::convert
