// Damaged documents through the conversion service: a reading that ends early is partial and
// never ok, and salvage recovers text that is always the document's own, in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "convert/service/conversion_service.h"
#include "docwriter/document.h"
#include "tests/support/documents.h"

namespace jw::convert {
namespace {

namespace dw = jw::docwriter;

// The library is loaded on the first call and the static then serves every later conversion in
// this test program, so the returned reference stays valid between tests.
const host::FilterLibrary& Filter() {
  static const host::FilterLibrary filter =
      host::FilterLibrary::Load(std::filesystem::path(JWFILTER_LIBRARY_PATH));
  return filter;
}

dw::Document ManyBlocks(std::uint8_t version = 3) { return test::ManyBlockDocument(version); }

struct Converted {
  Outcome outcome;
  std::string text;
};

// Runs one conversion over bytes held in memory. The text is copied out after the conversion
// whatever its outcome, so a test can look at what a failed or stopped reading had already
// written.
Converted Convert(const dw::Bytes& bytes, bool salvage, std::uint64_t budget = 0,
                  Format format = Format::kText) {
  StringOutput output(budget);
  ConversionRequest request;
  request.documentName = "doc.jw";
  request.salvage = salvage;
  request.format = format;
  // Gives a new stream on each call. It captures the bytes by reference, which holds because the
  // conversion finishes before this function returns.
  const auto open = [&bytes] { return std::make_unique<host::MemoryStream>(bytes); };
  Converted c{ConvertDocument(Filter(), open, output, request), {}};
  c.text = output.text();
  return c;
}

// Greedy match: each character is looked for only after the place where the one before it was
// found. "ac" passes against "abc", "ca" does not, and "aa" fails against "a" because the step
// past a match stops one character from serving twice. An empty part passes, so callers need a
// second check that something was recovered.
bool IsSubsequence(const std::string& part, const std::string& whole) {
  auto it = whole.begin();
  for (const char c : part) {
    it = std::find(it, whole.end(), c);
    if (it == whole.end()) return false;
    ++it;
  }
  return true;
}

// Counts all characters but newlines, spaces included, so two texts that differ only in their line
// breaks compare equal.
std::size_t Letters(const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return c != '\n'; }));
}

// Takes the document by value: the damage goes into the copy, and the caller can derive several
// damaged files from one undamaged document.
dw::Bytes WithMagicLost(dw::Document doc, dw::BlockId block) {
  doc.damage.wrongMagic.push_back(block);
  return doc.Serialize();
}

TEST(Salvage, AReadingThatEndsEarlyIsPartialAndKeepsWhatItRead) {
  const dw::Document doc = ManyBlocks();
  const std::string whole = Convert(doc.Serialize(), false).text;
  dw::Document truncated = doc;
  // Multiplied before dividing, since 7 / 10 by itself is 0 in integers. The cut falls at 70% of
  // the serialized size.
  truncated.damage.truncateAt = doc.Serialize().size() * 7 / 10;
  // Text block n is block 2n of the stream and its record block is 2n + 1. Losing block 6 takes
  // text block 3, so the text ends at 2; losing block 7 takes only the records beside text block
  // 3, and the text ends at 3.
  struct Case {
    const char* what;
    dw::Bytes bytes;
    std::string message;
  };
  // Blocks of the text stream: 1 the text header, then text and record blocks in turn from 2.
  const Case cases[] = {
      {"a text block lost", WithMagicLost(doc, {doc.streams.text, 6}),
       "doc.jw: damaged document: the text ends at text block 2 of 15"},
      {"a record block lost", WithMagicLost(doc, {doc.streams.text, 7}),
       "doc.jw: damaged document: the text ends at text block 3 of 15"},
      {"cut short", truncated.Serialize(),
       "doc.jw: damaged document: the text ends at text block 8 of 15; the file ends before the "
       "text does"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted partial = Convert(c.bytes, false);
    EXPECT_EQ(partial.outcome.error, host::ErrorCategory::kDamaged);
    EXPECT_EQ(StatusName(partial.outcome), "partial");
    EXPECT_EQ(ExitCodeFor(partial.outcome), kExitDamaged);
    EXPECT_EQ(partial.outcome.message, c.message);
    // An outcome can carry an error and output together: the damage is reported, yet the text
    // before it is kept.
    EXPECT_TRUE(partial.outcome.hasOutput());
    EXPECT_FALSE(partial.text.empty());
    EXPECT_LT(partial.outcome.textBlocksRead, partial.outcome.textBlocks);
  }
}

TEST(Salvage, RecoversTheDocumentsOwnTextInItsOrder) {
  for (const std::uint8_t version : {0, 3, 8}) {
    // Cast because a std::uint8_t would be streamed as a character, not as a number.
    SCOPED_TRACE(static_cast<int>(version));
    const dw::Document doc = ManyBlocks(version);
    const dw::Bytes original = doc.Serialize();
    const std::string whole = Convert(original, false).text;
    dw::Bytes headerLost = original;
    // Only the first 40 bytes are overwritten, and the case below expects all 15 text blocks back.
    std::fill_n(headerLost.begin(), 40, 0xA5);
    // Edits the built block chain directly: block 1 stays in the file but claims another stream,
    // so a lookup by stream no longer finds the text header. The later cases still start from the
    // unchanged document.
    auto built = doc.Build();
    built.chain.at(*built.chain.Find(doc.streams.text, 1)).streamId = 0x7777;
    dw::Document truncated = doc;
    truncated.damage.truncateAt = original.size() / 2;
    struct Case {
      const char* what;
      dw::Bytes bytes;
      bool allOfIt;
      const char* says;
    };
    const Case cases[] = {
        {"header overwritten", headerLost, true, "from 15 text blocks of 15"},
        {"text header lost", dw::Document::Serialize(built, doc.rle), true, "was inferred"},
        {"a text block lost", WithMagicLost(doc, {doc.streams.text, 6}), false,
         "from 14 text blocks of 15"},
        {"cut in half", truncated.Serialize(), false, "text blocks of 15"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Converted salvaged = Convert(c.bytes, true);
      EXPECT_EQ(StatusName(salvaged.outcome), "salvaged");
      EXPECT_EQ(ExitCodeFor(salvaged.outcome), kExitDamaged);
      EXPECT_NE(salvaged.outcome.message.find(c.says), std::string::npos)
          << salvaged.outcome.message;
      EXPECT_TRUE(IsSubsequence(salvaged.text, whole)) << salvaged.text;
      // Together with the subsequence check this is strict: if the salvaged text is an ordered
      // part of the whole and has as many non-newline characters, only newlines can be missing.
      if (c.allOfIt) {
        EXPECT_EQ(Letters(salvaged.text), Letters(whole));
      }
      EXPECT_GT(salvaged.outcome.blocksUsed, 0);
    }
  }
}

// Small interleaved blocks of text and records, with every kind of formatting the record blocks
// carry: attributes, fonts and specials.
dw::Document FormattedDocument() {
  // Small blocks make the damage fall among formatted text. A paragraph has at least 55 characters
  // (9 + 4 + 12 + 13 + 17), so a text block of 90 cannot hold two of them, and the 16 paragraphs
  // spread over many blocks.
  dw::Document doc(3);
  doc.blocks.textBlockSize = 90;
  doc.blocks.recordsPerBlock = 8;
  doc.blocks.order = dw::BlockOrder::kInterleaved;
  doc.AddFont({0x22, "Times"});
  const std::uint16_t helvetica = doc.AddFont({0x10, "Helvetica"});
  const std::uint16_t body = doc.AddFormat(dw::ParagraphFormat{});
  for (int p = 1; p <= 16; ++p) {
    doc.content()
        .Paragraph(body)
        .Text("Entry " + std::to_string(p) + ": ")
        .Bold(true)
        .Text("bold")
        .Bold(false)
        .Tab()
        .Italic(true)
        .Text("italic words")
        .Italic(false)
        .Font(helvetica)
        .Text(" in Helvetica")
        .Font(0)
        .Text(" and a plain end.");
  }
  return doc;
}

// A final newline adds no empty line, so the last element is the last event of a trace. Empty text
// gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The characters of a trace, in order.
std::string TracedCharacters(const std::vector<std::string>& trace) {
  std::string chars;
  // The prefix "SOOutChar " is 10 characters long, so the decimal code starts at index 10:
  // "SOOutChar 65" yields 'A'. Tabs and other specials are separate events and are not collected.
  for (const std::string& line : trace)
    if (line.starts_with("SOOutChar "))
      chars.push_back(static_cast<char>(std::stoi(line.substr(10))));
  return chars;
}

TEST(Salvage, KeepsTheFiltersFormattingUpToTheDamageAndGoesOnPlain) {
  const dw::Document doc = FormattedDocument();
  const dw::Bytes original = doc.Serialize();
  const std::vector<std::string> whole = Lines(Convert(original, false, 0, Format::kTrace).text);
  const std::string wholeChars = TracedCharacters(whole);
  dw::Document truncated = doc;
  truncated.damage.truncateAt = original.size() * 6 / 10;
  struct Case {
    const char* what;
    dw::Bytes bytes;
    // What the salvaged characters are of the original's: all of them, a prefix of them (the
    // file is cut), or an ordered part (a text block is lost).
    enum { kAll, kPrefix, kOrderedPart } recovered;
  };
  // Blocks of the text stream: 1 the text header, then text and record blocks in turn from 2.
  const Case cases[] = {
      {"cut short", truncated.Serialize(), Case::kPrefix},
      {"a record block lost", WithMagicLost(doc, {doc.streams.text, 9}), Case::kAll},
      {"a text block lost", WithMagicLost(doc, {doc.streams.text, 8}), Case::kOrderedPart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted salvaged = Convert(c.bytes, true, 0, Format::kTrace);
    EXPECT_EQ(StatusName(salvaged.outcome), "salvaged");
    EXPECT_NE(salvaged.outcome.message.find("formatting kept up to text block"), std::string::npos)
        << salvaged.outcome.message;
    // Blocks 8 and 9 are the text and record blocks of the fourth pair, so more than one text
    // block comes before the damage in those cases.
    EXPECT_GT(salvaged.outcome.textBlocksFormatted, 1);
    // The four-iterator mismatch stops at the end of the shorter trace, so a salvaged trace of any
    // length is compared within bounds. The first differing event splits it into the formatted
    // prefix and the plain rest.
    const std::vector<std::string> trace = Lines(salvaged.text);
    // Up to the damage the events are the undamaged document's, formatting and all.
    const auto [formatted, rest] =
        std::mismatch(trace.begin(), trace.end(), whole.begin(), whole.end());
    const std::vector<std::string> prefix(trace.begin(), formatted);
    for (const char* event : {"SOOutProperty 8 2 1 0", "SOOutProperty 8 3 1 0", "SOOutSpecial 1",
                              "SOOutFontById 1", "SOOutFontEntry 1 4112 \"Helvetica\""})
      EXPECT_NE(std::ranges::find(prefix, event), prefix.end()) << event;
    // After it, plain: attributes only switched off, no specials, one font.
    for (auto it = formatted; it != trace.end(); ++it) {
      // Events that switch an attribute off are allowed here, since one left on at the damage
      // still has to be closed.
      EXPECT_FALSE(it->starts_with("SOOutProperty 8 ") && it->ends_with(" 1 0")) << *it;
      EXPECT_FALSE(it->starts_with("SOOutSpecial")) << *it;
      EXPECT_NE(*it, "SOOutFontById 1");
    }
    EXPECT_EQ(trace.back(), "SOOutBreak 2 0");
    // No character twice, none invented, none of the intact text lost.
    const std::string chars = TracedCharacters(trace);
    EXPECT_TRUE(IsSubsequence(chars, wholeChars));
    // A lost record block takes formatting but no text, so here the characters must be equal, not
    // merely in order.
    if (c.recovered == Case::kAll) {
      EXPECT_EQ(chars, wholeChars);
    }
    if (c.recovered == Case::kPrefix) {
      EXPECT_TRUE(wholeChars.starts_with(chars)) << chars;
      EXPECT_GT(chars.size(), wholeChars.size() / 2);
    }
    EXPECT_GT(TracedCharacters(prefix).size(), 0u);
  }
}

TEST(Salvage, AWholeFileSalvageKeepsThePageItsHeaderTableGives) {
  dw::Document doc = FormattedDocument();
  // Three different values, so a margin taken from the wrong field would show.
  doc.page.pageWidth = 11906;
  doc.page.leftMargin = 1000;
  doc.page.rightMargin = 800;
  // The open fails after the header table: its paragraph formats are lost.
  const Converted salvaged =
      Convert(WithMagicLost(doc, {doc.streams.format, 1}), true, 0, Format::kRtf);
  EXPECT_EQ(StatusName(salvaged.outcome), "salvaged");
  EXPECT_NE(salvaged.outcome.message.find("formatting is not recovered"), std::string::npos);
  // ASSERT, not EXPECT, because the next lines dereference the document and must not run without
  // one.
  ASSERT_TRUE(salvaged.outcome.document);
  EXPECT_EQ(salvaged.outcome.document->pageWidth, 11906);
  EXPECT_EQ(salvaged.outcome.document->leftMargin, 1000);
  EXPECT_EQ(salvaged.outcome.document->rightMargin, 800);
  for (const char* word : {"\\paperw11906", "\\margl1000", "\\margr800"})
    EXPECT_NE(salvaged.text.find(word), std::string::npos) << word;
}

TEST(Salvage, WarnsOfATextBlockThatAZeroedSectorLeftInPlace) {
  dw::Document doc(3);
  // The 250 lines come to 7892 characters, well under 20000, so the text fits in one block and the
  // warning can count exactly 1.
  doc.blocks.textBlockSize = 20000;
  const std::uint16_t body = doc.AddFormat(dw::ParagraphFormat{});
  for (int p = 1; p <= 250; ++p)
    doc.content().Paragraph(body).Text("Line " + std::to_string(p) + " of one long text block.");
  // Without the text header the whole file is salvaged; the sector lies inside the text block.
  const dw::Bytes whole = WithMagicLost(doc, {doc.streams.text, 1});
  dw::Bytes zeroed = whole;
  // Overwrites 512 bytes in place. The file keeps its length and nothing after the gap moves, so
  // only the content shows the loss.
  std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(zeroed.size() / 2), 512, 0);
  const Converted salvaged = Convert(zeroed, true);
  EXPECT_EQ(StatusName(salvaged.outcome), "salvaged");
  ASSERT_EQ(salvaged.outcome.warnings.size(), 1u);
  EXPECT_EQ(salvaged.outcome.warnings[0],
            "doc.jw: 1 text block holds a long run of zero bytes, as a sector of the file lost and "
            "zeroed leaves: the text there is missing");
  // The control: the same file without the zeroed bytes gives no warning, so the missing text
  // header alone does not cause one.
  EXPECT_TRUE(Convert(whole, true).outcome.warnings.empty());
}

// Asking for salvage changes nothing for an intact document, and it does not turn bytes of another
// kind into output: 2000 times 'A' is refused as not this format.
TEST(Salvage, LeavesWholeDocumentsAndOtherFilesAlone) {
  const dw::Bytes original = ManyBlocks().Serialize();
  const Converted plain = Convert(original, false);
  const Converted asked = Convert(original, true);
  EXPECT_TRUE(asked.outcome.ok());
  EXPECT_EQ(asked.text, plain.text);

  const dw::Bytes junk(2000, 0x41);
  const Converted notOne = Convert(junk, true);
  EXPECT_EQ(notOne.outcome.error, host::ErrorCategory::kNotThisFormat);
  EXPECT_FALSE(notOne.outcome.hasOutput());
}

TEST(Salvage, IsBoundedByTheOutputLimit) {
  // Cut short so that the normal reading fails and the salvage decodes the bomb's long run.
  dw::Document doc = ManyBlocks();
  doc.SetRawStreams({{dw::record_type::kLongRun, dw::kLongRunMarker, 0},
                     {dw::record_type::kStreamMarker, 0, 0},
                     {dw::record_type::kParagraphFormat, 0, dw::kFirstFormatNumber}},
                    dw::Bytes(5000, 'A'));
  const dw::Bytes bytes = WithMagicLost(doc, {doc.streams.text, 1});
  // The text stream holds 5000 bytes against a limit of 1000, so the salvage must stop with an
  // error, and what it had written must still fit the limit.
  const Converted stopped = Convert(bytes, true, 1000);
  EXPECT_EQ(stopped.outcome.error, host::ErrorCategory::kLimitExceeded);
  EXPECT_LE(stopped.text.size(), 1000u);
}

}  // namespace
}  // namespace jw::convert
