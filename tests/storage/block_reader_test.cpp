// Blocks and their readers: run-length decoding, the search along the chain, moving within a
// block, and the state from which a reader's window can be decoded again.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "docwriter/rle_encoder.h"
#include "storage_support.h"
#include "tests/support/recording_stream.h"

namespace jw::storage_test {
namespace {

using docwriter::Block;
using docwriter::BlockChain;
using test::RecordingStream;
using test::StreamFaults;

Bytes Repeat(std::size_t n, std::uint8_t b) { return Bytes(n, b); }
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A file and a stream over it, attached to a fresh instance.
struct Fixture {
  explicit Fixture(LaidOutChain laid, StreamFaults faults = {})
      : chain(std::move(laid)), stream(chain.file, faults) {
    in.Attach(stream.handle());
  }
  ReadingState& fi() { return *in; }
  // Primes `r` on the block at chain index `index`, searching from that block.
  void Prime(std::size_t index, BlockReader& r) {
    SetFilePosition(fi().file, chain.at(index));
    const BlockHeader wanted = HeaderAt(index);
    ASSERT_EQ(FindBlock(fi().file, fi().blockHeader, wanted.streamId, wanted.blockNumber, r),
              chain.at(index));
  }
  BlockHeader HeaderAt(std::size_t index) {
    BlockHeader h{};
    std::memcpy(&h, chain.file.data() + chain.at(index), sizeof h);
    return h;
  }

  LaidOutChain chain;
  RecordingStream stream;
  Instance in;
};

BlockReader& ReaderOfCapacity(ReadingState& in, int capacity) {
  switch (capacity) {
    case kFormatWindowSize:
      return in.formatReader;
    case kTableWindowSize:
      return in.tableReader;
    case kRecordWindowSize:
      return in.recordReader;
    default:
      return in.textReader;
  }
}

// ---- Run-length decoding --------------------------------------------------------------------

struct DecodeCase {
  std::string name;
  Bytes encoded;
  std::uint32_t decodedLength;
  Bytes expected;
  bool lastInFile;  // nothing follows the encoded bytes; otherwise bytes 99 follow
};

std::vector<DecodeCase> DecodeCases() {
  return {
      {"escaped EE between literals", {0x41, 0xEE, 0x00, 0x42}, 3, {0x41, 0xEE, 0x42}, false},
      {"run of five", {0xEE, 0x05, 0x58}, 5, Repeat(5, 0x58), false},
      {"two-byte count", {0xEE, 0x80, 0x01, 0x20}, 128, Repeat(128, 0x20), false},
      {"count of zero decodes to nothing",
       {0xEE, 0x80, 0x00, 0x41, 0x42, 0x43},
       2,
       {0x42, 0x43},
       false},
      {"run longer than the block ends with it",
       {0xEE, 0x0A, 0x33, 0x44},
       4,
       Repeat(4, 0x33),
       false},
      {"item after a run", {0xEE, 0x03, 0x33, 0x44}, 4, {0x33, 0x33, 0x33, 0x44}, false},
      {"EE as the run's byte", {0xEE, 0x03, 0xEE}, 3, Repeat(3, 0xEE), false},
      {"EE as a count byte", {0xEE, 0xEE, 0x01, 0x41}, 238, Repeat(238, 0x41), false},
      {"literals FF and 00",
       {0xFF, 0x00, 0xEE, 0x00, 0xEE, 0x00},
       4,
       {0xFF, 0x00, 0xEE, 0xEE},
       false},
      {"count padded with zero groups",
       {0xEE, 0x85, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x43},
       5,
       Repeat(5, 0x43),
       false},
      {"largest 31-bit count",
       {0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x41},
       3,
       Repeat(3, 0x41),
       false},
      {"runs across windows",
       {0xEE, 0xC8, 0x01, 0x61, 0xEE, 0x90, 0x03, 0x62, 0x63},
       601,
       Concat({Repeat(200, 0x61), Repeat(400, 0x62), {0x63}}),
       false},
      {"empty block", {0x41}, 0, {}, false},
      // Counts that do not fit 31 bits cannot be decoded: the block ends there.
      {"count of 2^31", {0x42, 0xEE, 0x80, 0x80, 0x80, 0x80, 0x08, 0x41, 0x44}, 5, {0x42}, false},
      {"count over 31 bits", {0x42, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x41}, 5, {0x42}, false},
      {"count group beyond 31 bits",
       {0x42, 0xEE, 0x81, 0x80, 0x80, 0x80, 0x80, 0x01, 0x41},
       5,
       {0x42},
       false},
      // The end of the data: missing bytes read as FF, except inside a run's count, where they
      // would continue the count for ever; the block ends there.
      {"end of data inside a count", {0x42, 0xEE, 0x85}, 10, {0x42}, true},
      {"end of data inside a long count", {0x42, 0xEE, 0x80, 0x80, 0x80}, 10, {0x42}, true},
      {"end of data after the escape", {0x42, 0xEE}, 10, {0x42}, true},
      {"end of data before the run's byte", {0xEE, 0x05}, 5, Repeat(5, 0xFF), true},
      {"end of data among literals", {0x41, 0x42}, 5, {0x41, 0x42, 0xFF, 0xFF, 0xFF}, true},
      {"length beyond 31 bits reads as empty", {0x41, 0x42}, 0x80000000u, {}, false},
  };
}

class Decode : public testing::TestWithParam<std::tuple<DecodeCase, int>> {};

TEST_P(Decode, GivesTheBytesAndAStateAWindowBehind) {
  const auto& [c, capacity] = GetParam();
  BlockChain chain;
  Block block = EncodedBlock(7, 1, c.decodedLength, c.encoded);
  if (!c.lastInFile) block.trailing = Repeat(8, 0x99);
  chain.Add(block);
  Fixture f(LayOut(chain));
  BlockReader& r = ReaderOfCapacity(f.fi(), capacity);
  f.Prime(0, r);
  ExpectStateRegeneratesWindow(f.fi().file, r);

  Bytes got;
  std::int32_t lastWindow = -1;
  for (std::size_t i = 0; i <= c.expected.size() + 2; ++i) {
    const int b = ReaderGetByte(f.fi().file, r);
    if (b < 0) break;
    got.push_back(static_cast<std::uint8_t>(b));
    if (r.windowOffset != lastWindow) {
      lastWindow = r.windowOffset;
      ExpectStateRegeneratesWindow(f.fi().file, r);
    }
  }
  EXPECT_EQ(got, c.expected);
  // The end of the block keeps answering the end.
  EXPECT_EQ(ReaderGetByte(f.fi().file, r), -1);
  EXPECT_EQ(ReaderGetWord(f.fi().file, r), 0xFFFFu);
  EXPECT_EQ(r.bytesLeft, -1);
}

INSTANTIATE_TEST_SUITE_P(Encodings, Decode,
                         testing::Combine(testing::ValuesIn(DecodeCases()),
                                          testing::Values(int{kFormatWindowSize},
                                                          int{kTextWindowSize})),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name + "_window" +
                                              std::to_string(std::get<1>(info.param));
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A run longer than the window stays pending: the next decode continues it from the reader's
// own fields without reading the file.
TEST(RunLengthDecoding, RunOf600AcrossA512ByteWindow) {
  struct Case {
    Bytes after;  // items after the run
    std::uint32_t length;
    std::int16_t secondCount;
    std::int32_t secondReads;  // encoded bytes the second decode takes from the file
  };
  const Case cases[] = {{{}, 600, 88, 0}, {{0x41}, 601, 89, 1}, {{0x41, 0x42}, 602, 90, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length);
    BlockChain chain;
    chain.Add(EncodedBlock(7, 1, c.length, Concat({{0xEE, 0xD8, 0x04, 0x58}, c.after})));
    Fixture f(LayOut(chain, 1000));  // the block lies in the file's second window
    BlockReader& r = f.fi().textReader;
    f.Prime(0, r);
    SetFilePosition(f.fi().file, r.filePosition);
    ASSERT_EQ(DecodeBlockBytes(f.fi().file, r), 512);
    for (int i = 0; i < 512; ++i) {
      ASSERT_EQ(r.window[i], 0x58);
    }
    EXPECT_EQ(r.repeatCount, 88);
    const std::int32_t afterRun = f.chain.dataAt(0) + 4;
    EXPECT_EQ(r.filePosition, afterRun);

    // Move the file window away; a decode that needs no encoded byte costs no host call.
    SetFilePosition(f.fi().file, 0);
    FileGetByte(f.fi().file);
    SetFilePosition(f.fi().file, r.filePosition);
    f.stream.ClearCalls();
    ASSERT_EQ(DecodeBlockBytes(f.fi().file, r), c.secondCount);
    for (int i = 0; i < 88; ++i) {
      ASSERT_EQ(r.window[i], 0x58);
    }
    if (c.secondReads == 0) {
      EXPECT_EQ(f.stream.CountOf(test::StreamCall::Kind::kRead), 0u);
    } else {
      EXPECT_EQ(r.window[88], 0x41);
    }
    EXPECT_EQ(r.filePosition, afterRun + c.secondReads);
    EXPECT_EQ(r.remaining, 0);
  }
}

// ---- FindBlock --------------------------------------------------------------------------------

// Stream 7 blocks 1, 2, 3, then stream 9 blocks 1, 2; each block holds its own index as data.
LaidOutChain SevenAndNine() {
  BlockChain chain;
  const std::pair<std::uint32_t, std::uint16_t> blocks[] = {{7, 1}, {7, 2}, {7, 3}, {9, 1}, {9, 2}};
  std::uint8_t index = 0;
  for (const auto& [stream, number] : blocks)
    chain.Add(docwriter::DataBlock(stream, number, {index++, 0xAA, 0xBB}));
  return LayOut(chain);
}

TEST(FindBlock, SearchesAlongTheChain) {
  struct Case {
    std::size_t from;  // chain index the search starts at
    std::uint32_t stream;
    std::uint16_t number;
    int found;  // chain index found, or -1
    std::uint32_t lastStream;
    std::uint16_t lastNumber;  // the header read last
  };
  const Case cases[] = {
      {0, 9, 2, 4, 9, 2},  {0, 7, 4, -1, 9, 1},  // answers -1 at stream 9 block 1
      {2, 7, 2, -1, 7, 3}, {0, 7, 1, 0, 7, 1},   // the block at the starting position
      {3, 9, 1, 3, 9, 1},  {0, 7, 3, 2, 7, 3},
      {1, 9, 1, 3, 9, 1},  {0, 9, 3, -1, 9, 2},  // the chain ends first
      {0, 8, 1, -1, 9, 2},                       // no such stream
      {0, 7, 0, -1, 7, 1},                       // a block number above the one wanted
      {4, 7, 1, -1, 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "from " << c.from << ": stream " << c.stream << " block " << c.number);
    Fixture f(SevenAndNine());
    BlockReader& r = f.fi().tableReader;
    SetFilePosition(f.fi().file, f.chain.at(c.from));
    const ReaderSnapshot before = Snapshot(r);
    const std::int32_t got = FindBlock(f.fi().file, f.fi().blockHeader, c.stream, c.number, r);
    EXPECT_EQ(f.fi().blockHeader.streamId, c.lastStream);
    EXPECT_EQ(f.fi().blockHeader.blockNumber, c.lastNumber);
    if (c.found < 0) {
      EXPECT_EQ(got, -1);
      EXPECT_TRUE(Snapshot(r) == before) << "a failed search changed the reader";
      continue;
    }
    const std::size_t index = static_cast<std::size_t>(c.found);
    ASSERT_EQ(got, f.chain.at(index));
    EXPECT_EQ(f.fi().blockHeader.magic, kBlockMagic);
    EXPECT_EQ(CurrentFilePosition(f.fi().file), f.chain.dataAt(index));
    EXPECT_EQ(r.state->blockStart, f.chain.dataAt(index));
    EXPECT_EQ(r.state->blockLength, 3);
    EXPECT_EQ(r.filePosition, f.chain.dataAt(index));
    EXPECT_EQ(r.remaining, 3);
    EXPECT_EQ(r.windowOffset, 0);
    ExpectStateRegeneratesWindow(f.fi().file, r);
    EXPECT_EQ(ReadAll(f.fi().file, r), (Bytes{static_cast<std::uint8_t>(index), 0xAA, 0xBB}));
  }
}

TEST(FindBlock, HeadersWithoutTheMagicEndTheSearch) {
  struct Case {
    const char* name;
    std::size_t damaged;  // chain index of the block without the magic
    std::size_t from;
    std::uint32_t stream;
    std::uint16_t number;
  };
  const Case cases[] = {
      {"at the start", 0, 0, 7, 1},
      {"on the stream search", 1, 0, 9, 1},
      {"on the number search", 2, 0, 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaidOutChain laid = SevenAndNine();
    laid.file[laid.positions[c.damaged]] = 0x5B;
    Fixture f(std::move(laid));
    SetFilePosition(f.fi().file, f.chain.at(c.from));
    const ReaderSnapshot before = Snapshot(f.fi().tableReader);
    EXPECT_EQ(FindBlock(f.fi().file, f.fi().blockHeader, c.stream, c.number, f.fi().tableReader),
              -1);
    EXPECT_TRUE(Snapshot(f.fi().tableReader) == before);
  }
  // Beyond the end of the file the magic reads as all bits set.
  Fixture f(SevenAndNine());
  SetFilePosition(f.fi().file, static_cast<std::int32_t>(f.chain.file.size()));
  EXPECT_EQ(FindBlock(f.fi().file, f.fi().blockHeader, 7, 1, f.fi().tableReader), -1);
  EXPECT_EQ(f.fi().blockHeader.magic, 0xFFFFFFFFu);
}

TEST(FindBlock, FoundBlockWithoutDataReadsAsEmpty) {
  BlockChain chain;
  chain.Add(docwriter::DataBlock(7, 1, {1, 2, 3}));
  Block empty = docwriter::DataBlock(7, 2, {4, 5, 6});
  empty.flags = 0x7FFF;  // every bit but 0x8000
  chain.Add(empty);
  Fixture f(LayOut(chain));
  BlockReader& r = f.fi().textReader;
  f.Prime(0, r);  // a reader holding something from before
  ASSERT_EQ(ReaderGetByte(f.fi().file, r), 1);

  SetFilePosition(f.fi().file, f.chain.at(0));
  EXPECT_EQ(FindBlock(f.fi().file, f.fi().blockHeader, 7, 2, r), f.chain.at(1));
  const BlockReaderState& s = *r.state;
  EXPECT_EQ(s.blockStart, 0);
  EXPECT_EQ(s.blockLength, 0);
  EXPECT_EQ(s.filePosition, 0);
  EXPECT_EQ(s.remaining, 0);
  EXPECT_EQ(s.repeatCount, 0);
  EXPECT_EQ(r.filePosition, 0);
  EXPECT_EQ(r.remaining, 0);
  EXPECT_EQ(r.windowOffset, 0);
  EXPECT_EQ(r.bytesValid, 0);
  EXPECT_EQ(ReaderGetByte(f.fi().file, r), -1);
  EXPECT_EQ(SeekReader(f.fi().file, 0, 0, r), -1);
}

// Next-block positions that loop must not keep the search going: it answers -1 after a number
// of steps bounded by the chain, not by the patience of the caller.
TEST(FindBlock, LoopsInTheChainAnswerMinusOne) {
  struct Case {
    const char* name;
    std::size_t block;   // chain index whose next-block position is redirected
    std::size_t target;  // chain index it names
    std::size_t from;
    std::uint32_t stream;
    std::uint16_t number;
  };
  const Case cases[] = {
      {"to itself", 0, 0, 0, 99, 1},
      {"to itself after the start", 2, 2, 0, 99, 1},
      {"two-block cycle", 2, 1, 0, 99, 1},
      {"back to the start", 4, 0, 0, 99, 1},
      {"into the middle", 4, 1, 0, 99, 1},
      {"into the middle, started inside the loop", 4, 1, 2, 99, 1},
      {"during the number search", 1, 0, 0, 7, 5},
      {"to itself during the number search", 1, 1, 0, 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockChain chain;
    const std::pair<std::uint32_t, std::uint16_t> blocks[] = {
        {7, 1}, {7, 2}, {8, 1}, {8, 2}, {9, 1}};
    for (const auto& [stream, number] : blocks)
      chain.Add(docwriter::DataBlock(stream, number, {1}));
    chain.at(c.block).nextBlockTarget = c.target;
    StreamFaults oneByte;
    oneByte.maxBytesPerRead = 1;
    Fixture f(LayOut(chain), oneByte);
    SetFilePosition(f.fi().file, f.chain.at(c.from));
    const ReaderSnapshot before = Snapshot(f.fi().formatReader);
    EXPECT_EQ(FindBlock(f.fi().file, f.fi().blockHeader, c.stream, c.number, f.fi().formatReader),
              -1);
    EXPECT_TRUE(Snapshot(f.fi().formatReader) == before);
    // Each Read delivers one byte: a few dozen headers of 20 bytes at most.
    EXPECT_LT(f.stream.readsSoFar(), 40u * kBlockHeaderSize);
  }
}

// The loop guard must not cut a long chain short.
TEST(FindBlock, LongChainWithoutLoopIsWalkedToItsEnd) {
  BlockChain chain;
  for (std::uint16_t n = 1; n <= 3000; ++n)
    chain.Add(docwriter::DataBlock(n % 3 == 0 ? 8 : 7, n, {1}));
  chain.Add(docwriter::DataBlock(9, 1, {0x42}));
  Fixture f(LayOut(chain));
  SetFilePosition(f.fi().file, f.chain.at(0));
  EXPECT_EQ(FindBlock(f.fi().file, f.fi().blockHeader, 9, 1, f.fi().textReader), f.chain.at(3000));
  EXPECT_EQ(ReaderGetByte(f.fi().file, f.fi().textReader), 0x42);
  SetFilePosition(f.fi().file, f.chain.at(0));
  EXPECT_EQ(FindBlock(f.fi().file, f.fi().blockHeader, 8, 2999, f.fi().textReader),
            -1);  // blocks of 7 and 8 alternate
}

// ---- Moving within a block --------------------------------------------------------------------

// 1500 decoded bytes mixing literals, escaped EEs and runs of 97 that cross every window edge.
Bytes MixedData() {
  Bytes data(1500);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = (i / 97) % 2 == 0 ? static_cast<std::uint8_t>((i * 13 + 0xEE) & 0xFF)
                                : static_cast<std::uint8_t>(0xE0 + i / 97);
  return data;
}

LaidOutChain MixedBlock() {
  BlockChain chain;
  chain.Add(docwriter::DataBlock(7, 1, MixedData()));
  return LayOut(chain, 700);
}

TEST(BlockReader, StateRegeneratesEveryWindowOfAWalk) {
  for (int capacity : {int{kFormatWindowSize}, int{kTableWindowSize}, int{kTextWindowSize}}) {
    SCOPED_TRACE(testing::Message() << "window " << capacity);
    Fixture f(MixedBlock());
    BlockReader& r = ReaderOfCapacity(f.fi(), capacity);
    f.Prime(0, r);
    const Bytes data = MixedData();
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::int32_t window = r.windowOffset;
      ASSERT_EQ(ReaderGetByte(f.fi().file, r), data[i]) << "byte " << i;
      if (r.windowOffset != window || i == 0) ExpectStateRegeneratesWindow(f.fi().file, r);
      // Another reader using the file window in between must not matter.
      if (i % 333 == 0) {
        SetFilePosition(f.fi().file, 0);
        FileGetByte(f.fi().file);
      }
    }
    EXPECT_EQ(ReaderGetByte(f.fi().file, r), -1);
  }
}

TEST(BlockReader, SeekReaderTargets) {
  struct Case {
    const char* name;
    int readFirst;
    std::int32_t offset;
    std::uint16_t mode;
    std::int32_t result;
    std::int32_t next;  // decoded offset of the next byte afterwards
  };
  const Case cases[] = {
      {"last byte", 0, 1499, 0, 0, 1499},
      {"the length", 0, 1500, 0, -1, 0},
      {"beyond the length", 700, 100000, 0, -1, 700},
      {"below zero", 10, -1, 0, -1, 10},
      {"first byte of a fresh reader", 0, 0, 0, 0, 0},
      {"back to 0 after 1000 bytes", 1000, 0, 0, 0, 0},
      {"behind the window", 1000, 100, 0, 0, 100},
      {"inside the window", 1000, 999, 0, 0, 999},
      {"window start", 1000, 512, 0, 0, 512},
      {"ahead of the window", 1000, 1400, 0, 0, 1400},
      {"ahead into a run", 10, 150, 0, 0, 150},
      {"relative forward", 10, 5, 1, 0, 15},
      {"relative back", 10, -3, 1, 0, 7},
      {"relative below zero", 10, -11, 1, -1, 10},
      {"relative to the end", 10, 1490, 1, -1, 10},
      {"relative to the last byte", 10, 1489, 1, 0, 1499},
      {"back to 0 after the end", 1500, 0, 0, 0, 0},
  };
  const Bytes data = MixedData();
  for (int capacity : {int{kFormatWindowSize}, int{kTextWindowSize}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", window " << capacity);
      Fixture f(MixedBlock());
      BlockReader& r = ReaderOfCapacity(f.fi(), capacity);
      f.Prime(0, r);
      for (int i = 0; i < c.readFirst; ++i) {
        ASSERT_EQ(ReaderGetByte(f.fi().file, r), data[i]);
      }
      if (c.readFirst == 1500) {
        ASSERT_EQ(ReaderGetByte(f.fi().file, r), -1);
      }
      const ReaderSnapshot before = Snapshot(r);
      const bool insideWindow =
          c.result == 0 && c.next >= r.windowOffset && c.next < r.windowOffset + r.bytesValid;
      EXPECT_EQ(SeekReader(f.fi().file, c.offset, c.mode, r), c.result);
      if (c.result != 0) {
        EXPECT_TRUE(Snapshot(r) == before) << "a refused move changed the reader";
      } else {
        if (insideWindow) {
          const ReaderSnapshot after = Snapshot(r);
          EXPECT_EQ(after.filePosition, before.filePosition);
          EXPECT_EQ(after.remaining, before.remaining);
          EXPECT_EQ(after.sFilePosition, before.sFilePosition);
          EXPECT_EQ(after.sRemaining, before.sRemaining);
        }
        if (c.next < r.windowOffset) {
          ADD_FAILURE() << "window starts after the target";
        }
        if (c.offset == 0 && c.mode == 0 && c.readFirst >= capacity) {
          EXPECT_EQ(r.filePosition, r.state->blockStart) << "a move back decodes from the start";
        }
        EXPECT_EQ(ReaderOffset(r), c.next);
        ExpectStateRegeneratesWindow(f.fi().file, r);
      }
      if (c.readFirst == 1500 && c.result != 0) continue;
      EXPECT_EQ(ReaderGetByte(f.fi().file, r), data[static_cast<std::size_t>(c.next)]);
      ExpectStateRegeneratesWindow(f.fi().file, r);
      // Reading on from there gives the rest of the block.
      Bytes rest = ReadAll(f.fi().file, r);
      EXPECT_EQ(rest, Bytes(data.begin() + c.next + 1, data.end()));
    }
  }
}

TEST(BlockReader, SkipDecodedCounts) {
  struct Case {
    const char* name;
    std::int32_t count;  // relative to `remaining`, see below
    bool fromRemaining;  // count is remaining + count
    std::int32_t result;
  };
  const Case cases[] = {
      {"exactly the rest", 0, true, -1}, {"more than the rest", 1, true, -1},
      {"all but one", -1, true, 0},      {"none", 0, false, 0},
      {"below zero", -5, false, 0},      {"most negative", INT32_MIN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockChain chain;
    chain.Add(EncodedBlock(7, 1, 275, {0x41, 0xEE, 0x90, 0x02, 0x58, 0x42, 0x43}));
    Fixture f(LayOut(chain));
    BlockReader& r = f.fi().textReader;
    f.Prime(0, r);
    // Leave a run pending: the decoder has produced "41" and 9 of the run's 272 copies.
    r.capacity = 10;
    SetFilePosition(f.fi().file, r.filePosition);
    ASSERT_EQ(DecodeBlockBytes(f.fi().file, r), 10);
    r.capacity = kTextWindowSize;
    ASSERT_EQ(r.repeatCount, 263);
    ASSERT_EQ(r.remaining, 265);
    const std::int32_t count = c.fromRemaining ? r.remaining + c.count : c.count;
    const std::int32_t remaining = r.remaining;
    const std::int32_t repeat = r.repeatCount;
    const std::int32_t position = r.filePosition;
    SetFilePosition(f.fi().file, r.filePosition);
    EXPECT_EQ(SkipDecoded(f.fi().file, count, r), c.result);
    const std::int32_t skipped = c.result == 0 && count > 0 ? count : 0;
    EXPECT_EQ(r.remaining, remaining - skipped);
    if (skipped < repeat) {
      EXPECT_EQ(r.repeatCount, repeat - skipped);
    }
    EXPECT_EQ(r.filePosition, position) << "SkipDecoded leaves the file position to its caller";
    EXPECT_GE(r.remaining, 0);
    EXPECT_LE(r.repeatCount, 272);
  }
}

TEST(BlockReader, SkipDecodedLeavesTheRestOfARunPending) {
  BlockChain chain;
  chain.Add(EncodedBlock(7, 1, 12, {0x41, 0xEE, 0x0A, 0x58, 0x42}));
  Fixture f(LayOut(chain));
  BlockReader& r = f.fi().textReader;
  f.Prime(0, r);
  SetFilePosition(f.fi().file, r.filePosition);
  ASSERT_EQ(SkipDecoded(f.fi().file, 4, r), 0);
  EXPECT_EQ(r.remaining, 8);
  EXPECT_EQ(r.repeatCount, 7);
  EXPECT_EQ(r.repeatByte, 0x58);
  // Complete the move the way SeekReader does, then read on.
  r.windowOffset = 4;
  r.filePosition = CurrentFilePosition(f.fi().file);
  SaveReaderState(r);
  ExpectStateRegeneratesWindow(f.fi().file, r);
  EXPECT_EQ(ReadAll(f.fi().file, r), (Bytes{0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x42}));
}

// Damaged counts met while skipping end the block the same way as while decoding.
TEST(BlockReader, SeekOverADamagedCountEndsTheBlock) {
  const Bytes encodings[] = {
      {0x41, 0x42, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x41},  // over 31 bits
      {0x41, 0x42, 0xEE, 0x85, 0x80},                          // cut off by the end of the file
  };
  for (const Bytes& encoded : encodings) {
    BlockChain chain;
    chain.Add(EncodedBlock(7, 1, 100, encoded));
    Fixture f(LayOut(chain));
    BlockReader& r = f.fi().textReader;
    f.Prime(0, r);
    EXPECT_EQ(SeekReader(f.fi().file, 50, 0, r), 0);
    EXPECT_EQ(ReaderGetByte(f.fi().file, r), -1);
    EXPECT_EQ(r.remaining, 0);
    // Back at the start the block decodes again, up to the damaged count.
    EXPECT_EQ(SeekReader(f.fi().file, 1, 0, r), 0);
    EXPECT_EQ(ReadAll(f.fi().file, r), Bytes{0x42});
  }
}

TEST(BlockReader, WordsAndLongsAtTheEndOfTheBlock) {
  struct Case {
    std::int32_t at;
    bool isLong;
    std::uint32_t expected;
  };
  const Case cases[] = {{0, true, 0x13121110u}, {2, true, 0xFF141312u}, {3, true, 0xFFFF1413u},
                        {4, true, 0xFFFFFF14u}, {5, true, 0xFFFFFFFFu}, {3, false, 0x1413u},
                        {4, false, 0xFF14u},    {5, false, 0xFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << (c.isLong ? " long" : " word"));
    BlockChain chain;
    chain.Add(docwriter::DataBlock(7, 1, {0x10, 0x11, 0x12, 0x13, 0x14}));
    chain.Add(docwriter::DataBlock(7, 2, {0x55, 0x55, 0x55, 0x55}));
    Fixture f(LayOut(chain));
    BlockReader& r = f.fi().tableReader;
    f.Prime(0, r);
    for (int i = 0; i < c.at; ++i) ReaderGetByte(f.fi().file, r);
    EXPECT_EQ(c.isLong ? ReaderGetLong(f.fi().file, r) : ReaderGetWord(f.fi().file, r), c.expected);
  }
}

// However many requests follow the end of a block, none takes a byte from the used-up window.
TEST(BlockReader, ThousandsOfRequestsAfterTheEndOfTheBlock) {
  BlockChain chain;
  chain.Add(docwriter::DataBlock(7, 1, Bytes(600, 0x33)));
  chain.Add(docwriter::DataBlock(7, 2, Bytes(600, 0x44)));
  Fixture f(LayOut(chain));
  BlockReader& r = f.fi().textReader;
  f.Prime(0, r);
  EXPECT_EQ(ReadAll(f.fi().file, r), Bytes(600, 0x33));
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(ReaderGetByte(f.fi().file, r), -1) << "request " << i;
    ASSERT_EQ(r.bytesLeft, -1) << "request " << i;
  }
  EXPECT_EQ(ReaderGetLong(f.fi().file, r), 0xFFFFFFFFu);
  // Primed on another block, it reads again.
  f.Prime(1, r);
  EXPECT_EQ(ReadAll(f.fi().file, r), Bytes(600, 0x44));
}

}  // namespace
}  // namespace jw::storage_test
