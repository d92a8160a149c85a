// The reading entry points called out of turn: before an open, after a failed open, or a read
// before the section has started. They touch no stream and answer as failed calls; a read
// delivers the end of the document.
#include <gtest/gtest.h>
#include <jwfilter/host_abi.h>

#include <functional>
#include <string>

#include "tests/support/built_filter.h"
#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

const host::FilterEntryPoints& Filter() { return BuiltFilter().entries(); }

// What has been done to the document before the call under test.
struct Before {
  const char* name;
  std::function<Bytes()> document;
  bool open;     // call VwStreamOpen
  bool section;  // then VwStreamSection
  bool reaches;  // the open succeeded: tell and seek work from here on
};

Bytes Letter() { return RawDocument(Opening(kBodyFormat, 3), "Hi\r"); }

const Before kBefore[] = {
    {"nothing", Letter, false, false, false},
    {"an open of another kind of file", [] { return Bytes(64, 0xFF); }, true, false, false},
    {"an open of a damaged document",
     [] {
       Bytes cut = Letter();
       cut.resize(330);
       return cut;
     },
     true, false, false},
    {"an open without a section start", Letter, true, false, true},
};

void Prepare(RecordingHost& host, const Before& b) {
  if (b.open) host.Open();
  if (b.section) host.Section();
  host.ClearTrace();
  host.streamCalls().ClearCalls();
}

TEST(OutOfTurn, ReadDeliversTheEndOfTheDocumentAndTouchesNoStream) {
  for (const Before& b : kBefore) {
    SCOPED_TRACE(b.name);
    RecordingHost host(b.document(), RecordingHost::WithPolicy(BreakPolicy::kReturnAlways));
    Prepare(host, b);
    EXPECT_EQ(host.Read(), 0);
    EXPECT_EQ(host.trace(), Lines{"SOOutBreak 2 0"});
    EXPECT_TRUE(host.streamCalls().calls().empty());
  }
}

TEST(OutOfTurn, ReadAsksAgainUntilTheHostAnswersOne) {
  int asked = 0;
  RecordingHost::Options options = RecordingHost::WithPolicy(BreakPolicy::kCallback);
  options.onBreak = [&asked](std::uint16_t, std::int32_t) -> std::uint16_t {
    return ++asked == 3 ? 1 : 0;
  };
  RecordingHost host(Letter(), options);
  EXPECT_EQ(host.Read(), 0);
  EXPECT_EQ(host.trace(), Repeat("SOOutBreak 2 0", 3));
}

TEST(OutOfTurn, SectionTellAndSeekFailBeforeAnOpenSucceeded) {
  for (const Before& b : kBefore) {
    SCOPED_TRACE(b.name);
    RecordingHost host(b.document());
    Prepare(host, b);
    const std::int32_t failed = b.reaches ? 0 : JW_RESULT_FAILED;
    EXPECT_EQ(Filter().streamTell(host.stream(), host.instance()), failed);
    EXPECT_EQ(Filter().streamSeek(host.stream(), host.instance()), failed);
    if (!b.reaches) {
      EXPECT_EQ(host.Section(), JW_RESULT_FAILED);
      EXPECT_TRUE(host.trace().empty());
      EXPECT_TRUE(host.streamCalls().calls().empty());
    }
  }
}

TEST(OutOfTurn, AFailedSectionStartLeavesNothingToRead) {
  // The text stream does not open with the records every text stream opens with.
  docwriter::Document doc = BaseDocument();
  doc.SetRawStreams({{1, 3, 0}}, TextBytes("Hi\r"));
  RecordingHost host(doc.Serialize());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), JW_RESULT_FAILED);
  host.ClearTrace();
  host.streamCalls().ClearCalls();
  EXPECT_EQ(host.Read(), 0);
  EXPECT_EQ(host.trace(), Lines{"SOOutBreak 2 0"});
  EXPECT_TRUE(host.streamCalls().calls().empty());
}

}  // namespace
}  // namespace jw::test
