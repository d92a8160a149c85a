// How the conversion service judges the end of a reading: a document ends when either of its
// streams runs out at its index table's count, whichever runs out first; bytes of the character
// stream that no record owns are counted and never converted; a stream that ends before its count
// is a damaged document's; long runs of zero bytes are warned of.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/service/conversion_service.h"
#include "docwriter/document.h"

namespace jw::convert {
namespace {

namespace dw = jw::docwriter;
using dw::Bytes;
using dw::ControlRecord;

const host::FilterLibrary& Filter() {
  static const host::FilterLibrary filter =
      host::FilterLibrary::Load(std::filesystem::path(JWFILTER_LIBRARY_PATH));
  return filter;
}

// A record that does nothing but own the next `n` bytes of text.
ControlRecord Owner(std::uint8_t n) { return {dw::record_type::kStreamMarker, n, 0}; }

// A document from exact streams: the opening records, then `records`, over `text`; record
// blocks of the sizes given (the rest in one block).
Bytes RawDocument(const std::vector<ControlRecord>& records, const std::string& text,
                  std::vector<std::uint16_t> recordBlocks = {}) {
  dw::Document doc(3);
  const std::uint16_t body = doc.AddFormat(dw::ParagraphFormat{});
  std::vector<ControlRecord> all = {{dw::record_type::kLongRun, dw::kLongRunMarker, 0},
                                    {dw::record_type::kStreamMarker, 0, 0},
                                    {dw::record_type::kParagraphFormat, 0, body}};
  all.insert(all.end(), records.begin(), records.end());
  doc.SetRawStreams(all, Bytes(text.begin(), text.end()));
  doc.blocks.firstRecordBlocks = std::move(recordBlocks);
  doc.blocks.order = dw::BlockOrder::kInterleaved;
  return doc.Serialize();
}

struct Converted {
  Outcome outcome;
  std::string output;
};

Converted Convert(const Bytes& bytes, Format format, bool salvage = false,
                  std::string hint = "--salvage recovers what the file still holds") {
  StringOutput output(0);
  ConversionRequest request;
  request.documentName = "doc.jw";
  request.format = format;
  request.salvage = salvage;
  request.salvageHint = std::move(hint);
  const StreamOpener open = [&bytes] { return std::make_unique<host::MemoryStream>(bytes); };
  Converted c{ConvertDocument(Filter(), open, output, request), {}};
  c.output = output.text();
  return c;
}

constexpr Format kEveryFormat[] = {Format::kText, Format::kMarkdown, Format::kHtml, Format::kRtf,
                                   Format::kDocx, Format::kOdt,      Format::kTrace};

// The owned text is "Hello" and a paragraph end; what follows it is the case's.
TEST(ReadingVerdict, TextAfterTheLastRecordIsCountedAndNeverConverted) {
  const Bytes owned = RawDocument({Owner(6)}, "Hello\r");
  struct Case {
    const char* what;
    std::string trailing;
  };
  // The first byte is the one the filter still reports; the others only sit in the stream.
  const Case cases[] = {
      {"a letter", "Zapped text"}, {"a space", " deleted"},
      {"markup in HTML", "<b>&"},  {"Markdown's emphasis", "*x"},
      {"a control code", "\nxyz"}, {"beyond ASCII", "\xE9t\xE9"},
      {"one byte", "Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = RawDocument({Owner(6)}, "Hello\r" + c.trailing);
    for (const Format format : kEveryFormat) {
      SCOPED_TRACE(FormatName(format));
      const Converted got = Convert(bytes, format);
      ASSERT_TRUE(got.outcome.ok()) << got.outcome.message;
      EXPECT_EQ(got.outcome.trailingTextBytes, c.trailing.size());
      if (format == Format::kTrace) {
        // The trace is the filter's own calls, the one byte it reports after the records too.
        const auto first = static_cast<std::uint8_t>(c.trailing[0]);
        const bool reported = first >= 32;
        EXPECT_EQ(got.output.find(fmt::format("SOOutChar {}\nSOOutBreak 2 0", first)) !=
                      std::string::npos,
                  reported)
            << got.output;
        continue;
      }
      EXPECT_EQ(got.outcome.characters, 5u);
      EXPECT_EQ(got.output, Convert(owned, format).output);
      const Converted salvaged = Convert(bytes, format, true);
      EXPECT_TRUE(salvaged.outcome.ok()) << salvaged.outcome.message;
      EXPECT_EQ(salvaged.output, got.output);
    }
  }
}

TEST(ReadingVerdict, TheCharacterStreamMayRunOutWhileRecordsRemain) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      // Switches after the last character, and a record whose run reaches past the text.
      {"records after the text",
       RawDocument(
           {Owner(6), {dw::record_type::kBold, 0, 1}, {dw::record_type::kBold, 0, 0}, Owner(9)},
           "Hello\r"),
       "Hello\n"},
      // The text runs out in the first record block; the second is never reached.
      {"a record block never reached",
       RawDocument({Owner(3), Owner(4), {dw::record_type::kItalic, 2, 1}, Owner(1)}, "Hi\rYou",
                   {5}),
       "Hi\nYou\n"},
      // Both streams end together, as every document jwmake writes.
      {"both end together", RawDocument({Owner(3), Owner(3)}, "Hi\rYou"), "Hi\nYou\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool salvage : {false, true}) {
      const Converted got = Convert(c.bytes, Format::kText, salvage);
      EXPECT_TRUE(got.outcome.ok()) << got.outcome.message;
      EXPECT_EQ(got.output, c.text);
      EXPECT_EQ(got.outcome.trailingTextBytes, 0u);
    }
  }
}

TEST(ReadingVerdict, AStreamThatEndsBeforeItsCountIsPartialAndTheMessageNamesTheRemedy) {
  dw::Document lostRecords(3);
  const std::uint16_t body = lostRecords.AddFormat(dw::ParagraphFormat{});
  lostRecords.content().Paragraph(body).Text("One");
  lostRecords.content().Paragraph(body).Text("Two");
  lostRecords.content().Paragraph(body).Text("Three");
  lostRecords.blocks.textBlockSize = 4;
  lostRecords.blocks.recordsPerBlock = 3;
  lostRecords.blocks.order = dw::BlockOrder::kInterleaved;
  dw::Document lostText = lostRecords;
  // The interleaved chain after the text header: text 0, record 0, text 1, record 1, ...
  lostRecords.damage.wrongMagic.push_back({lostRecords.streams.text, 5});
  lostText.damage.wrongMagic.push_back({lostText.streams.text, 4});
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"a record block lost", lostRecords.Serialize(),
       "doc.jw: damaged document: the text ends at text block 2 of 4; --salvage recovers what "
       "the file still holds"},
      {"a text block lost", lostText.Serialize(),
       "doc.jw: damaged document: the text ends at text block 1 of 4; --salvage recovers what "
       "the file still holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted got = Convert(c.bytes, Format::kText);
    EXPECT_EQ(got.outcome.error, host::ErrorCategory::kDamaged);
    EXPECT_EQ(got.outcome.completeness, Completeness::kPartial);
    EXPECT_EQ(got.outcome.message, c.message);
    EXPECT_EQ(Convert(c.bytes, Format::kText, false, "").outcome.message,
              c.message.substr(0, c.message.find("; --salvage")));
    // With salvage asked for, no hint: the salvage is what it names.
    const Converted salvaged = Convert(c.bytes, Format::kText, true);
    EXPECT_EQ(salvaged.outcome.completeness, Completeness::kSalvaged);
    EXPECT_EQ(salvaged.outcome.message.find("--salvage"), std::string::npos);
  }
}

// Sixteen records of zero bytes, as a zeroed stretch of a record block reads, between two owners.
std::vector<ControlRecord> ZeroedRecords() {
  std::vector<ControlRecord> records(16, ControlRecord{});
  records.insert(records.begin(), Owner(6));
  records.push_back(Owner(4));
  return records;
}

TEST(ReadingVerdict, LongRunsOfZeroBytesAreWarnedOfAndChangeNothingElse) {
  const std::string zeros(100, '\0');
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"zeros in the text",
       RawDocument({Owner(109)}, "Thank" + zeros + "you\r"),
       "Thankyou\n",
       {"doc.jw: text block 1 of 1 holds 100 zero bytes in a row from byte 5, as a lost sector "
        "leaves: text there may be missing"}},
      {"zeroed records",
       RawDocument(ZeroedRecords(), "Hello\rYou\r"),
       "Hello\nYou\n",
       {"doc.jw: record block 1 of 1 holds 66 zero bytes in a row from byte 14, as a lost sector "
        "leaves: the formatting there, and the text its records owned, may be missing"}},
      {"63 zeros are not a run",
       RawDocument({Owner(72)}, "Thank" + zeros.substr(37) + "you\r"),
       "Thankyou\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool salvage : {false, true}) {
      const Converted got = Convert(c.bytes, Format::kText, salvage);
      EXPECT_TRUE(got.outcome.ok()) << got.outcome.message;
      EXPECT_EQ(got.output, c.text);
      EXPECT_EQ(got.outcome.warnings, c.warnings);
    }
  }
}

}  // namespace
}  // namespace jw::convert
