// The driver over real documents: the calling order, the events a sink sees, the errors, the
// stop hook, and position save and restore.
#include "host/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/built_filter.h"
#include "tests/support/documents.h"
#include "tests/support/recording_stream.h"

namespace jw::host {
namespace {

// Writes each event as a short word, so a test compares one string.
class LogSink : public EventSink {
 public:
  // Holds every event in order, while text keeps only the characters and a bar for each paragraph
  // break.
  std::string log;
  std::string text;
  int endOfDocument = 0;
  // Number of characters to accept before throwing: with 2, the third character throws. The
  // countdown starts below zero by default, so an ordinary test does not reach the throw.
  int throwAtCharacter = -1;

  void SectionStart(std::int32_t, std::int32_t, std::int32_t) override { log += "[section]"; }
  void FontEntry(const FontInfo& f) override { log += "[font " + std::string(f.name) + "]"; }
  void AttributeChanged(Attribute a, bool on) override {
    log += "[attr " + std::to_string(static_cast<int>(a)) + (on ? " on]" : " off]");
  }
  void Character(std::uint8_t c) override {
    // Thrown before anything is appended, so text shows exactly the characters that were accepted.
    if (throwAtCharacter == 0) throw std::runtime_error("sink failed");
    --throwAtCharacter;
    text += static_cast<char>(c);
    log += static_cast<char>(c);
  }
  void Break(BreakKind kind) override {
    // The end of the document is counted as well as logged, so a test can tell one delivery from
    // several.
    if (kind == BreakKind::kEndOfDocument) ++endOfDocument;
    log += kind == BreakKind::kParagraph ? "[P]" : "[END]";
    text += kind == BreakKind::kParagraph ? "|" : "";
  }
};

const FilterLibrary& Filter() { return test::BuiltFilter(); }

TEST(Conversion, DeliversTheTextAndEndsOnceAtTheEndOfTheDocument) {
  const auto doc = test::Letter(3, {"Dear reader", "Second paragraph"});
  MemoryStream stream(doc);
  LogSink sink;
  Conversion conversion(Filter(), stream, sink);
  conversion.Run();
  EXPECT_EQ(sink.text, "Dear reader|Second paragraph|");
  EXPECT_EQ(sink.endOfDocument, 1);
  EXPECT_NE(sink.log.find("[section]"), std::string::npos);
  EXPECT_NE(sink.log.find("[font Times]"), std::string::npos);
  EXPECT_NE(sink.log.find("Dear [attr 2 on]reader[attr 2 off]"), std::string::npos) << sink.log;
  // The two bars in text are paragraph breaks, not characters: 29 - 2 = 27.
  EXPECT_EQ(conversion.stats().characters, sink.text.size() - 2);
  EXPECT_EQ(conversion.stats().readCalls, 1u) << "paragraph breaks are answered 0";
  EXPECT_TRUE(conversion.ended());
}

TEST(Conversion, EveryLayoutVersionReadsAlike) {
  for (std::uint8_t version = 0; version <= 8; ++version) {
    SCOPED_TRACE(static_cast<int>(version));
    const auto doc = test::Letter(version, {"Hello world"});
    MemoryStream stream(doc);
    LogSink sink;
    Conversion(Filter(), stream, sink).Run();
    EXPECT_EQ(sink.text, "Hello world|");
    // The conversion has already read from the first stream, so identification gets a fresh one
    // over the same bytes.
    MemoryStream again(doc);
    const auto id = Identify(Filter(), again);
    EXPECT_EQ(id.verdict, Identification::Verdict::kDocument);
    EXPECT_EQ(id.layoutVersion, version);
  }
}

// Each input is both converted and identified, because the two can disagree: a document whose text
// cannot be read is still identified as a document, and only its conversion reports the damage.
TEST(Conversion, FailuresBecomeErrorsAPersonUnderstands) {
  const std::vector<std::uint8_t> junk(600, 'x');
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ErrorCategory category;
    std::string message;
    Identification::Verdict verdict;
  };
  const Case cases[] = {
      {"junk", junk, ErrorCategory::kNotThisFormat, "doc.jw: not a JustWrite or Q&A Write document",
       Identification::Verdict::kNotThisFormat},
      {"empty",
       {},
       ErrorCategory::kNotThisFormat,
       "doc.jw: not a JustWrite or Q&A Write document",
       Identification::Verdict::kNotThisFormat},
      {"bad block structure", test::DamagedStructure(), ErrorCategory::kDamaged,
       "doc.jw: damaged document: its block structure cannot be read",
       Identification::Verdict::kDamaged},
      {"no text", test::DamagedText(), ErrorCategory::kDamaged,
       "doc.jw: damaged document: its text cannot be read", Identification::Verdict::kDocument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes);
    LogSink sink;
    ConversionOptions options;
    // This name is the prefix expected in each message.
    options.documentName = "doc.jw";
    try {
      Conversion(Filter(), stream, sink, options).Run();
      // Reached only if Run returns normally; without it a conversion that wrongly succeeded would
      // pass unnoticed.
      ADD_FAILURE() << "converted";
    } catch (const Error& e) {
      EXPECT_EQ(e.category(), c.category);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    MemoryStream again(c.bytes);
    EXPECT_EQ(Identify(Filter(), again).verdict, c.verdict);
  }
}

TEST(Conversion, AStopRequestSilencesTheSinkAndEndsAtTheNextBreak) {
  const auto doc = test::Letter(3, {"First", "Second", "Third"});
  MemoryStream stream(doc);
  LogSink sink;
  ConversionOptions options;
  // Turns true at the third character, in the middle of the first paragraph. The lambda refers to
  // the sink, which therefore has to outlive the conversion.
  options.stopRequested = [&sink] { return sink.text.size() >= 3; };
  options.stopMessage = "enough";
  Conversion conversion(Filter(), stream, sink, options);
  try {
    conversion.Run();
    ADD_FAILURE() << "not stopped";
  } catch (const Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::kLimitExceeded);
    EXPECT_NE(std::string(e.what()).find("enough"), std::string::npos);
  }
  // The rest of "First" is withheld from the sink, and the single read call below shows that no
  // further portion was asked for after the stop.
  EXPECT_EQ(sink.text, "Fir");
  EXPECT_EQ(conversion.stats().readCalls, 1u);
}

TEST(Conversion, AnOutputCallCeilingStopsARunLengthBomb) {
  const auto doc = test::RunLengthBomb(5'000'000);
  MemoryStream stream(doc);
  LogSink sink;
  ConversionOptions options;
  options.maxOutputCalls = 10'000;
  try {
    Conversion(Filter(), stream, sink, options).Run();
    ADD_FAILURE() << "not stopped";
  } catch (const Error& e) {
    EXPECT_EQ(e.category(), ErrorCategory::kLimitExceeded) << e.what();
  }
  // The text is checked as well as the error, since an error raised only after everything had been
  // delivered would have the same category.
  EXPECT_LT(sink.text.size(), 10'000u);
}

// The sink accepts "H" and "e" and throws at the first "l". The exception has to reach the caller
// of Run, and no later character may be delivered once it has been thrown.
TEST(Conversion, AnExceptionFromTheSinkComesBackAfterTheFilterReturns) {
  const auto doc = test::Letter(3, {"Hello"});
  MemoryStream stream(doc);
  LogSink sink;
  sink.throwAtCharacter = 2;
  Conversion conversion(Filter(), stream, sink);
  EXPECT_THROW(conversion.Run(), std::runtime_error);
  EXPECT_EQ(sink.text, "He");
}

// Goes through the conversion step by step where the other tests call Run: open, start the
// section, then read portions until there are none. The position is saved after "One", "Two" is
// read, and restoring makes the next portion "Two" again. Restoring moves only the reading
// position; the sink keeps what it was given, so "Two" appears twice in the text.
TEST(Conversion, ARestoredPositionReadsTheSameParagraphAgain) {
  const auto doc = test::Letter(3, {"One", "Two", "Three"});
  test::RecordingStream stream(doc);
  LogSink sink;
  ConversionOptions options;
  // Without this one read call would run on through several paragraphs, as the first test shows,
  // and there would be no point between "One" and "Two" at which to save.
  options.pauseAtParagraphs = true;
  Conversion conversion(Filter(), stream, sink, options);
  conversion.Open();
  conversion.StartSection();
  ASSERT_TRUE(conversion.ReadPortion());
  const SavedPosition afterFirst = conversion.SavePosition();
  ASSERT_TRUE(conversion.ReadPortion());
  conversion.RestorePosition(afterFirst);
  ASSERT_TRUE(conversion.ReadPortion());
  // The remaining portions are read until the call returns false, which shows that reading can go
  // on to the end after a restore.
  while (conversion.ReadPortion()) {
  }
  EXPECT_EQ(sink.text, "One|Two|Two|Three|");
}

}  // namespace
}  // namespace jw::host
