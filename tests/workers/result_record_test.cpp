/*
 * Checks that a conversion's outcome, a system error number and a path survive being packed into
 * one binary record and unpacked again. A few builders make outcomes that fill different fields,
 * and Cases pairs them with errors and paths for the round trip and for the test that cuts or
 * lengthens each record. The last test overwrites bytes at known offsets in a good record, so it
 * depends on the record's exact layout.
 */
#include "workers/result_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace jw::workers {
namespace {

using convert::Completeness;
using convert::Outcome;

Outcome Converted() {
  Outcome o;
  o.layoutVersion = 3;
  o.characters = (std::uint64_t{1} << 40) + 5;  // beyond 32 bits
  o.paragraphs = 12;
  o.pageBreaks = 2;
  o.trailingTextBytes = 77;
  // The second warning has a byte that is not UTF-8 and a zero byte inside, so it survives only if
  // strings are stored by length and not up to a terminator.
  o.warnings = {"a run of 600 zero bytes at offset 4096", std::string("\xff\0name", 6)};
  // The five numbers all differ, so two of them swapped in the record would not compare equal.
  o.document = convert::DocumentInfo{3, 12240, 1440, 1800, 720, {"Times", "Courier"}};
  // Before 1970, to the nanosecond: --keep-mtime gives the output this time exactly.
  o.modified = host::FileTime{-315619200, 999999999};
  return o;
}

Outcome Partial() {
  Outcome o = Outcome::Failed(host::ErrorCategory::kDamaged, "doc.jw: damaged document: cut");
  o.completeness = Completeness::kPartial;
  o.textBlocksRead = 4;
  o.textBlocks = 9;
  return o;
}

Outcome Salvaged() {
  Outcome o = Outcome::Failed(host::ErrorCategory::kDamaged, "doc.jw: damaged document");
  o.completeness = Completeness::kSalvaged;
  o.blocksUsed = 6;
  // A negative number has to come back with its sign.
  o.blocksSkipped = -1;
  o.textBlocksFormatted = 2;
  o.document = convert::DocumentInfo{};  // facts with no fonts
  o.modified = host::FileTime{0, 0};     // the epoch is a time, not none
  return o;
}

Outcome NotADocument() {
  Outcome o = Outcome::Failed(host::ErrorCategory::kNotThisFormat, "x.doc: not a document");
  o.looksLike = "ole2";
  return o;
}

// Compares field by field, so that a failure names the field. A field added to Outcome is tested
// only once it is compared here too.
void ExpectSame(const Outcome& a, const Outcome& b) {
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.message, b.message);
  EXPECT_EQ(a.layoutVersion, b.layoutVersion);
  EXPECT_EQ(a.characters, b.characters);
  EXPECT_EQ(a.paragraphs, b.paragraphs);
  EXPECT_EQ(a.looksLike, b.looksLike);
  EXPECT_EQ(a.pageBreaks, b.pageBreaks);
  // Must be an ASSERT: it leaves this helper before a missing b.document is dereferenced below.
  ASSERT_EQ(a.document.has_value(), b.document.has_value());
  if (a.document) {
    EXPECT_EQ(a.document->layoutVersion, b.document->layoutVersion);
    EXPECT_EQ(a.document->pageWidth, b.document->pageWidth);
    EXPECT_EQ(a.document->leftMargin, b.document->leftMargin);
    EXPECT_EQ(a.document->rightMargin, b.document->rightMargin);
    EXPECT_EQ(a.document->defaultTabInterval, b.document->defaultTabInterval);
    EXPECT_EQ(a.document->fonts, b.document->fonts);
  }
  EXPECT_EQ(a.modified, b.modified);
  EXPECT_EQ(a.warnings, b.warnings);
  EXPECT_EQ(a.completeness, b.completeness);
  EXPECT_EQ(a.textBlocksRead, b.textBlocksRead);
  EXPECT_EQ(a.textBlocks, b.textBlocks);
  EXPECT_EQ(a.blocksUsed, b.blocksUsed);
  EXPECT_EQ(a.blocksSkipped, b.blocksSkipped);
  EXPECT_EQ(a.textBlocksFormatted, b.textBlocksFormatted);
  EXPECT_EQ(a.trailingTextBytes, b.trailingTextBytes);
}

struct Case {
  const char* name;
  Outcome outcome;
  int systemError;
  std::string path;
};

// Besides the four builders' outcomes there is an error with a system error number and a path that
// is not UTF-8, and an Outcome with nothing set.
std::vector<Case> Cases() {
  return {{"converted", Converted(), 0, {}},
          {"partial", Partial(), 0, {}},
          {"salvaged", Salvaged(), 0, {}},
          {"not a document", NotADocument(), 0, {}},
          {"cannot open", Outcome::Failed(host::ErrorCategory::kIo, "cannot open"), 13,
           std::string("dir/\xe9t\xe9.jw")},
          {"nothing at all", Outcome{}, 0, {}}};
}

TEST(ResultRecord, EveryFieldComesBack) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The record is a temporary, gone before the comparisons, so the decoded result must own its
    // strings.
    const auto decoded = DecodeResult(EncodeResult(c.outcome, c.systemError, c.path));
    ASSERT_TRUE(decoded);
    ExpectSame(decoded->outcome, c.outcome);
    EXPECT_EQ(decoded->systemError, c.systemError);
    EXPECT_EQ(decoded->path, c.path);
  }
}

TEST(ResultRecord, CutOrLengthenedRecordIsRefused) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string record = EncodeResult(c.outcome, c.systemError, c.path);
    // Tries each proper prefix, the empty one included, so a cut inside the header, a length or a
    // string is refused alike.
    for (std::size_t n = 0; n < record.size(); ++n)
      EXPECT_FALSE(DecodeResult(std::string_view(record).substr(0, n))) << n;
    // One spare byte is enough for a refusal: the record must be exactly as long as its contents
    // say.
    EXPECT_FALSE(DecodeResult(record + '\0'));
  }
}

// The header's fields by their offsets: the counts, the 32-bit fields, the sizes, then the error
// and completeness bytes.
constexpr std::size_t kExtrasSizeAt = 64;
// The extras' size fills bytes 64 to 67, so the error byte comes next. These offsets must follow
// any change to the header, or the test below patches the wrong fields.
constexpr std::size_t kErrorAt = 68;
constexpr std::size_t kCompletenessAt = 69;

TEST(ResultRecord, ValuesNoOutcomeHasAreRefused) {
  const std::string good = EncodeResult(Converted());
  // Unless the untouched record decodes, the refusals below would prove nothing.
  ASSERT_TRUE(DecodeResult(good));
  // Patches a copy, so each refusal is down to a single changed byte.
  const auto with = [&good](std::size_t at, std::uint8_t byte) {
    std::string bad = good;
    bad[at] = static_cast<char>(byte);
    return bad;
  };
  EXPECT_FALSE(DecodeResult(with(kErrorAt, 200)));
  EXPECT_FALSE(DecodeResult(with(kCompletenessAt, 3)));
  std::string extras = good;
  std::uint32_t extrasSize = 0;
  std::memcpy(&extrasSize, extras.data() + kExtrasSizeAt, sizeof extrasSize);
  ASSERT_GT(extrasSize, 0u);
  // The extras are the last part of the record, so their start is counted back from its end.
  const std::size_t extrasAt = good.size() - extrasSize;
  // looksLike (empty: its length), then the warnings' count: a count no bytes could hold.
  const std::uint64_t hugeCount = std::uint64_t{1} << 60;
  // The 8 bytes skipped are the length of looksLike, which Converted leaves empty.
  std::memcpy(extras.data() + extrasAt + 8, &hugeCount, sizeof hugeCount);
  EXPECT_FALSE(DecodeResult(extras));
  // The extras end with the file's time (its nanoseconds last) and the path's length (0): a
  // second of 10^9 nanoseconds is no time.
  std::string time = good;
  const std::uint64_t second = 1000000000;
  // The path's length takes the last 8 bytes and the nanoseconds the 8 before them, hence 16 from
  // the end. The largest valid value, 999999999, is the one Converted uses.
  std::memcpy(time.data() + time.size() - 16, &second, sizeof second);
  EXPECT_FALSE(DecodeResult(time));
}

}  // namespace
}  // namespace jw::workers
