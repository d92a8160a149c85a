// The page the styled formats are given: the document's geometry where it can be a page, the
// paper's for what documents do not store, and the paper's defaults with a warning otherwise.
#include "convert/render/page_layout.h"

#include <gtest/gtest.h>

namespace jw::convert {
namespace {

// Sets the four fields that the cases vary. Measures are in twips, 1440 to the inch: 1800 is the
// 1.25 in margin of the first case, and the default tab interval of 720 is half an inch.
host::DocumentFacts Facts(std::int32_t width, std::int32_t left, std::int32_t right,
                          std::int32_t tab = 720) {
  host::DocumentFacts facts;
  facts.pageWidth = width;
  facts.leftMargin = left;
  facts.rightMargin = right;
  facts.defaultTabInterval = tab;
  return facts;
}

// Margins of 8000 on both sides add up to 16000, more than the page's 12240, so both become 1440.
// The height comes from the paper even where the document's width is kept: 12240 on A4 gives 12240
// by 16838. A tab interval of 0 becomes 720 without a warning.
TEST(PageLayout, TheDocumentsGeometryOrThePapersWithAWarning) {
  struct Case {
    const char* what;
    host::DocumentFacts facts;
    Paper paper;
    PageLayout expected;
    bool warns;
  };
  const Case cases[] = {
      {"letter, 1.25 in margins",
       Facts(12240, 1800, 1800),
       Paper::kLetter,
       {12240, 15840, 1800, 1800, 1440, 1440, 720},
       false},
      {"A4 paper gives the height only",
       Facts(12240, 1800, 1800, 360),
       Paper::kA4,
       {12240, 16838, 1800, 1800, 1440, 1440, 360},
       false},
      {"zero width",
       Facts(0, 1440, 1440),
       Paper::kLetter,
       {12240, 15840, 1440, 1440, 1440, 1440, 720},
       true},
      {"zero width on A4",
       Facts(0, 1440, 1440),
       Paper::kA4,
       {11906, 16838, 1440, 1440, 1440, 1440, 720},
       true},
      {"margins wider than the page",
       Facts(12240, 8000, 8000),
       Paper::kLetter,
       {12240, 15840, 1440, 1440, 1440, 1440, 720},
       true},
      {"a negative margin",
       Facts(12240, -200, 1440),
       Paper::kLetter,
       {12240, 15840, 1440, 1440, 1440, 1440, 720},
       true},
      {"wider than any paper",
       Facts(32000, 1440, 1440),
       Paper::kLetter,
       {12240, 15840, 1440, 1440, 1440, 1440, 720},
       true},
      {"no tab interval",
       Facts(12240, 1440, 1440, 0),
       Paper::kLetter,
       {12240, 15840, 1440, 1440, 1440, 1440, 720},
       false},
  };
  for (const Case& c : cases) {
    const ResolvedPage page = ResolvePageLayout(c.facts, c.paper);
    const PageLayout& p = page.layout;
    const PageLayout& e = c.expected;
    // std::tie compares field by field, so PageLayout needs no equality operator here. A field
    // added to PageLayout is checked once it stands in both lists.
    EXPECT_EQ(std::tie(p.width, p.height, p.leftMargin, p.rightMargin, p.topMargin, p.bottomMargin,
                       p.defaultTabInterval),
              std::tie(e.width, e.height, e.leftMargin, e.rightMargin, e.topMargin, e.bottomMargin,
                       e.defaultTabInterval))
        << c.what;
    // The test asks whether there is a warning, not what it says; the text is printed if the check
    // fails.
    EXPECT_EQ(!page.warning.empty(), c.warns) << c.what << ": " << page.warning;
  }
}

// The case of the first letter does not matter, and an unknown name gives no paper rather than a
// default one.
TEST(PageLayout, PaperNames) {
  EXPECT_EQ(ParsePaper("a4"), Paper::kA4);
  EXPECT_EQ(ParsePaper("Letter"), Paper::kLetter);
  EXPECT_EQ(ParsePaper("legal"), std::nullopt);
}

}  // namespace
}  // namespace jw::convert
