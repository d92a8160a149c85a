// VwStreamTell / VwGetData and VwSetData / VwStreamSeek: a restored position reads on exactly as
// the reading did from the moment it was saved.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/generated_documents.h"
#include "tests/text/text_fixtures.h"

namespace jw::test {
namespace {

using docwriter::Document;

struct SavePoint {
  Position position;
  std::size_t traceIndex;
};

// Reads a whole document one paragraph per call, saving the position before every call.
struct FirstReading {
  Lines trace;
  std::vector<SavePoint> saves;
};

FirstReading ReadSaving(RecordingHost& host) {
  FirstReading r;
  EXPECT_EQ(host.Open(), 0);
  EXPECT_EQ(host.Section(), 0);
  host.ClearTrace();
  for (int reads = 0; reads < 20000 && !host.sawEndOfDocument(); ++reads) {
    r.saves.push_back({host.Save(), host.trace().size()});
    EXPECT_EQ(host.Read(), 0);
  }
  EXPECT_TRUE(host.sawEndOfDocument());
  EXPECT_FALSE(host.limitReached());
  r.trace = host.trace();
  return r;
}

Lines From(const Lines& trace, std::size_t index) {
  return Lines(trace.begin() + static_cast<std::ptrdiff_t>(index), trace.end());
}

// Restores `p` in `host` and reads to the end; the lines read.
Lines ReadOnFrom(RecordingHost& host, const Position& p) {
  const std::size_t mark = host.trace().size();
  EXPECT_EQ(host.Restore(p), 0);
  EXPECT_TRUE(host.ReadToEnd(20000));
  return host.TraceFrom(mark);
}

TEST(PositionRestore, EverySavePointReadsOnAsTheFirstReadingDid) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Bytes file = GeneratedDocument(seed);
    RecordingHost host(file);
    const FirstReading first = ReadSaving(host);
    ASSERT_GE(first.saves.size(), 2u);
    // Every save point, in the instance that read on to the end, and a sample of them in a
    // fresh instance whose own reading state differs from the saved one.
    RecordingHost fresh(file);
    ASSERT_EQ(fresh.Open(), 0);
    ASSERT_EQ(fresh.Section(), 0);
    const std::size_t step = std::max<std::size_t>(1, first.saves.size() / 8);
    for (std::size_t i = 0; i < first.saves.size(); ++i) {
      const SavePoint& s = first.saves[i];
      const Lines expected = From(first.trace, s.traceIndex);
      ASSERT_EQ(ReadOnFrom(host, s.position), expected) << "save point " << i;
      if (i % step == 0) {
        ASSERT_EQ(ReadOnFrom(fresh, s.position), expected) << "save point " << i;
      }
    }
  }
}

// A save directly after the section start returns to the first character.
TEST(PositionRestore, SaveBeforeAnyReadRestoresToTheStart) {
  Document doc = BaseDocument();
  doc.content().Paragraph(kBodyFormat).Bold(true).Text("One");
  doc.content().Paragraph(kBodyFormat).Text("Two");
  RecordingHost host(doc.Serialize(), RecordingHost::WithPolicy(BreakPolicy::kContinueParagraphs));
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  const Position start = host.Save();
  host.ClearTrace();
  ASSERT_TRUE(host.ReadToEnd());
  const Lines whole = host.trace();
  EXPECT_EQ(CharsOf(whole), "OneTwo");
  EXPECT_EQ(ReadOnFrom(host, start), whole);
}

// The current record travels with the position: a field whose run is split by a save point is
// still a field after a restore into an instance that has read other records since.
TEST(PositionRestore, FieldRunSplitBySavePoint) {
  const Bytes file = RawDocument({{48, 4, 7}, {1, 2, 0}}, "x\r\x05y\x05z");
  RecordingHost host(file);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  host.Read();
  const Position inField = host.Save();
  host.ClearTrace();
  host.ReadToEnd();
  const Lines expected =
      Concat({ReadStart(), {"SOOutSpecial 9", "SOOutChar 121", "SOOutChar 122", "SOOutBreak 2 0"}});
  ASSERT_EQ(host.trace(), expected);
  EXPECT_EQ(ReadOnFrom(host, inField), expected);

  RecordingHost fresh(file);
  ASSERT_EQ(fresh.Open(), 0);
  ASSERT_EQ(fresh.Section(), 0);
  fresh.ClearTrace();
  EXPECT_EQ(ReadOnFrom(fresh, inField), expected);
}

// The format loaded is read again only when the restored position names another one.
TEST(PositionRestore, FormatReadOnlyWhenTheNumberDiffers) {
  Document doc = BaseDocument();
  docwriter::ParagraphFormat indented;
  indented.leftIndent = 720;
  const std::uint16_t three = AddFormat(doc, indented);
  std::mt19937 rng(5);
  std::string noise;  // does not compress, so the text lies far behind the formats
  for (int i = 0; i < 3000; ++i) noise += static_cast<char>('!' + rng() % 90);
  doc.blocks.textBlockSize = 2500;
  doc.content().Paragraph(kBodyFormat).Text(noise);
  doc.content().Paragraph(three).Text("Two");
  doc.content().Paragraph(three).Text("Three");
  doc.content().Paragraph(kBodyFormat).Text("Four");
  const docwriter::BuiltDocument built = doc.Build();
  const Bytes file = Document::Serialize(built);
  const std::uint32_t chainStart =
      static_cast<std::uint32_t>(docwriter::EncodeDocumentHeader(built.header).size());
  const docwriter::ChainLayout layout = built.chain.Serialize(chainStart, doc.rle);
  const std::uint32_t formatsFrom = layout.positions[*built.chain.Find(doc.streams.format, 1)];
  const std::uint32_t formatsTo = layout.positions[*built.chain.Find(doc.streams.text, 1)];

  RecordingHost host(file);
  const FirstReading first = ReadSaving(host);
  ASSERT_EQ(first.saves.size(), 5u);
  auto formatNumber = [](const Position& p) {
    return PositionField<std::uint16_t>(p, offsetof(StreamPosition, formatNumber));
  };
  // Saved after "Three": format 2 is loaded again, as it is at the end.
  const Position sameFormat = first.saves[3].position;
  const Position otherFormat = first.saves[2].position;
  ASSERT_EQ(formatNumber(sameFormat), kBodyFormat);
  ASSERT_EQ(formatNumber(otherFormat), three);

  auto readsOfFormats = [&](const Position& p) {
    host.streamCalls().ClearCalls();
    EXPECT_EQ(host.Restore(p), 0);
    int reads = 0;
    for (const StreamCall& call : host.streamCalls().calls())
      if (call.kind == StreamCall::Kind::kRead && call.position < formatsTo &&
          call.position + call.want > formatsFrom)
        ++reads;
    return reads;
  };
  EXPECT_EQ(readsOfFormats(sameFormat), 0);
  EXPECT_GT(readsOfFormats(otherFormat), 0);
  host.ClearTrace();
  host.ReadToEnd();
  EXPECT_EQ(host.trace(), From(first.trace, first.saves[2].traceIndex));
}

TEST(PositionRestore, FailingSeekAnswersMinusOne) {
  Document doc = BaseDocument();
  doc.content().Paragraph(kBodyFormat).Text("One");
  RecordingHost host(doc.Serialize());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Section(), 0);
  const Position p = host.Save();
  StreamFaults faults;
  faults.failSeeks = true;
  host.streamCalls().SetFaults(faults);
  Position far = p;
  // A file position the window cannot hold already, so that the restore must seek.
  SetPositionField<std::int32_t>(
      far, offsetof(StreamPosition, textState) + offsetof(BlockReaderState, filePosition), 100000);
  EXPECT_EQ(host.Restore(far), -1);
}

// Positions the filter never wrote: arbitrary bytes, and real positions with a few bytes
// changed. The record is trusted, so this asks only that nothing breaks: no byte from outside a
// window, no crash, and every read call ends. The decoder counts are kept below 4 KiB, since an
// arbitrary count asks for up to 2 GiB of decoded data and that much work is no fault.
TEST(PositionRestore, ArbitraryPositionRecordsAreSurvived) {
  Document doc = BaseDocument();
  doc.blocks.textBlockSize = 40;
  doc.blocks.recordsPerBlock = 4;
  doc.blocks.firstRecordBlocks = {3};
  doc.blocks.order = docwriter::BlockOrder::kInterleaved;
  for (int i = 0; i < 8; ++i)
    doc.content()
        .Paragraph(kBodyFormat)
        .Bold(i % 2 == 0)
        .Text("Some words ")
        .Text(std::string(60, 'r'));
  const Bytes file = doc.Serialize();
  std::mt19937 rng(99);
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    RecordingHost::Options options;
    options.maxOutputCalls = 600;
    RecordingHost host(file, options);
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Section(), 0);
    host.Read();
    Position p = host.Save();
    if (seed % 2 == 0) {
      for (std::uint8_t& b : p) b = static_cast<std::uint8_t>(rng());
    } else {
      for (unsigned k = 0; k <= rng() % 4; ++k)
        p[rng() % p.size()] = static_cast<std::uint8_t>(rng());
    }
    for (std::size_t state :
         {offsetof(StreamPosition, textState), offsetof(StreamPosition, recordState)}) {
      const std::size_t remaining = state + offsetof(BlockReaderState, remaining);
      SetPositionField<std::int32_t>(p, remaining,
                                     PositionField<std::int32_t>(p, remaining) & 0xFFF);
    }
    host.Restore(p);
    for (int i = 0; i < 10 && !host.limitReached(); ++i) EXPECT_EQ(host.Read(), 0);
  }
}

}  // namespace
}  // namespace jw::test
