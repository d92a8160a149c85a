#include "tests/support/generated_documents.h"

#include <random>
#include <string>

namespace jw::test {

Bytes GeneratedDocument(std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  docwriter::Document doc = BaseDocument(static_cast<std::uint8_t>(seed % 9));
  doc.page.defaultTabInterval = pick(2) ? 720 : 0;
  doc.AddFont({0x22, "Times"});
  doc.AddFont({0x31, "Courier"});
  std::uint16_t formats[3] = {kBodyFormat, 0, 0};
  for (int k = 1; k < 3; ++k) {
    docwriter::ParagraphFormat f;
    f.leftIndent = static_cast<std::int16_t>(360 * k);
    f.alignment = static_cast<docwriter::Alignment>(k);
    f.AddTab(docwriter::TabType::kRight, static_cast<std::uint16_t>(1000 * k),
             docwriter::TabLeader::kDots);
    formats[k] = AddFormat(doc, f);
  }

  docwriter::Content& c = doc.content();
  const int paragraphs = 3 + pick(10);
  bool bold = false, italic = false;
  for (int p = 0; p < paragraphs; ++p) {
    c.Paragraph(formats[pick(3)]);
    const int pieces = 1 + pick(8);
    for (int i = 0; i < pieces; ++i) {
      switch (pick(12)) {
        case 0:
          c.Bold(bold = !bold);
          break;
        case 1:
          c.Italic(italic = !italic);
          break;
        case 2:
          c.Font(static_cast<std::uint16_t>(pick(2)));
          break;
        case 3:
          c.Height(static_cast<std::uint16_t>(16 + 2 * pick(10)));
          break;
        case 4:
          c.Tab();
          break;
        case 5:
          c.InsertField(pick(2) ? docwriter::Field::kDate : docwriter::Field::kPageNumber);
          break;
        case 6:
          c.Text(
              std::string(static_cast<size_t>(100 + pick(900)), static_cast<char>('a' + pick(26))));
          break;
        case 7: {
          // A break request inside a long run of one letter.
          c.Text(std::string(static_cast<size_t>(5 + pick(50)), 'q'));
          c.Record(docwriter::record_type::kBreakRequest, 0);
          c.Text(std::string(static_cast<size_t>(5 + pick(300)), 'q'));
          break;
        }
        case 8: {
          const Bytes ends(static_cast<size_t>(4 + pick(30)), docwriter::kParagraphEnd);
          c.RawText(ends);
          break;
        }
        case 9:
          c.Superscript(pick(2) == 0);
          break;
        default: {
          std::string word;
          const int n = 1 + pick(40);
          for (int k = 0; k < n; ++k) word += static_cast<char>(' ' + pick(95));
          c.Text(word);
          break;
        }
      }
    }
  }
  // Small blocks, but not so many that the text header's 16-bit index offsets overflow.
  const docwriter::TextStreams streams = doc.WrittenTextStreams();
  const std::uint32_t textSizes[] = {7, 64, 600, 4096};
  const std::uint16_t recordSizes[] = {1, 3, 50, 256};
  int t = pick(4), r = pick(4);
  auto blockCount = [&] {
    return streams.text.size() / textSizes[t] + streams.records.size() / recordSizes[r];
  };
  while (blockCount() > 2000) {
    if (t < 3) ++t;
    if (r < 3) ++r;
  }
  doc.blocks.textBlockSize = textSizes[t];
  doc.blocks.recordsPerBlock = recordSizes[r];
  doc.blocks.order = static_cast<docwriter::BlockOrder>(pick(3));
  // The section start reads the three opening records from record block 0.
  doc.blocks.firstRecordBlocks =
      pick(3) == 0 ? std::vector<std::uint16_t>{3, 0, 2, 0} : std::vector<std::uint16_t>{3};
  return doc.Serialize();
}

}  // namespace jw::test
