// The document facts the host reads with the storage library: in every layout version, for the
// geometry the document stores (however unusual), and nothing for a file that is not a document.
#include "host/document_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/documents.h"

namespace jw::host {
namespace {

std::optional<DocumentFacts> FactsOf(const std::vector<std::uint8_t>& bytes) {
  MemoryStream stream(bytes);
  return ReadDocumentFacts(stream);
}

TEST(DocumentFacts, EveryLayoutVersionGivesItsGeometryAndFonts) {
  const docwriter::PageGeometry page{11906, 360, 1800, 2160};
  for (std::uint8_t version = 0; version <= 8; ++version) {
    const auto facts = FactsOf(test::OnPage(page, version));
    ASSERT_TRUE(facts) << "version " << int{version};
    EXPECT_EQ(facts->layoutVersion, version);
    EXPECT_EQ(facts->pageWidth, 11906);
    EXPECT_EQ(facts->defaultTabInterval, 360);
    EXPECT_EQ(facts->leftMargin, 1800);
    EXPECT_EQ(facts->rightMargin, 2160);
    // Version 0 documents have no font fields, and the filter reports no font table for them.
    const std::vector<std::string> fonts =
        version == 0 ? std::vector<std::string>{} : std::vector<std::string>{"Times", "Courier"};
    EXPECT_EQ(facts->fontNames, fonts) << "version " << int{version};
  }
}

TEST(DocumentFacts, GeometryIsGivenAsStoredForTheRendererToJudge) {
  struct Case {
    docwriter::PageGeometry page;
    std::int32_t width, left, right;
  };
  const Case cases[] = {
      {{0, 720, 1440, 1440}, 0, 1440, 1440},
      {{12240, 720, 8000, 8000}, 12240, 8000, 8000},
      {{12240, 720, -200, 0xFFFF}, 12240, -200, -1},
  };
  for (const Case& c : cases) {
    const auto facts = FactsOf(test::OnPage(c.page));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->pageWidth, c.width);
    EXPECT_EQ(facts->leftMargin, c.left);
    EXPECT_EQ(facts->rightMargin, c.right);
  }
}

TEST(DocumentFacts, NoneForWhatIsNotADocument) {
  const std::string junk = "not a document at all, just text that goes on for a while";
  EXPECT_FALSE(FactsOf({junk.begin(), junk.end()}));
  EXPECT_FALSE(FactsOf({}));
  EXPECT_FALSE(FactsOf(test::DamagedStructure()));
}

}  // namespace
}  // namespace jw::host
