#include "tests/support/bench_document.h"

#include <array>
#include <random>
#include <string>

namespace jw::test {
namespace {

constexpr std::array<const char*, 24> kWords = {
    "the",      "document", "archive", "letter", "of",     "and",     "shall",   "be",
    "received", "within",   "thirty",  "days",   "county", "council", "minutes", "report",
    "a",        "meeting",  "was",     "held",   "on",     "Tuesday", "agreed",  "budget"};

}  // namespace

docwriter::Document MakeBenchDocument(std::size_t textBytes, std::uint32_t seed, bool smallBlocks) {
  docwriter::Document doc(3);
  doc.blocks.textBlockSize = smallBlocks ? 4096 : 32768;
  doc.blocks.recordsPerBlock = smallBlocks ? 256 : 2048;
  doc.AddFont({0x22, "Times"});
  doc.AddFont({0x05, "Courier"});
  docwriter::ParagraphFormat body;
  body.AddTab(docwriter::TabType::kLeft, 1440);
  const std::uint16_t bodyFormat = doc.AddFormat(body);
  docwriter::ParagraphFormat quote;
  quote.leftIndent = 720;
  const std::uint16_t quoteFormat = doc.AddFormat(quote);

  std::mt19937 rng(seed);
  std::size_t written = 0;
  docwriter::Content& c = doc.content();
  while (written < textBytes) {
    c.Paragraph(rng() % 5 == 0 ? quoteFormat : bodyFormat);
    const std::size_t paragraphLength = 300 + rng() % 500;
    std::size_t sinceRecord = 0;
    std::size_t inParagraph = 0;
    bool bold = false;
    while (inParagraph < paragraphLength) {
      std::string word = kWords[rng() % kWords.size()];
      if (rng() % 40 == 0) word = std::string(20 + rng() % 40, rng() % 2 ? '-' : ' ');
      word += ' ';
      c.Text(word);
      inParagraph += word.size();
      sinceRecord += word.size();
      if (sinceRecord > 30 + rng() % 30) {
        bold = !bold;
        c.Bold(bold);
        sinceRecord = 0;
      }
    }
    if (bold) c.Bold(false);
    written += inParagraph + 1;
  }
  return doc;
}

}  // namespace jw::test
