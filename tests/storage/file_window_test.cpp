// The 512-byte window over the host stream: which host calls each request costs, what the end
// of the data and failing hosts look like, and relative and end-based seeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storage_support.h"
#include "tests/support/recording_stream.h"

namespace jw::storage_test {
namespace {

using test::RecordingStream;
using test::StreamCall;
using test::StreamFaults;

Bytes Numbered(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i)
    out[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
  return out;
}

std::string Describe(const std::vector<StreamCall>& calls) {
  std::string out;
  for (const StreamCall& c : calls) out += test::ToString(c) + "\n";
  return out;
}

// A stream over `bytes` attached to a fresh instance.
struct Window {
  explicit Window(Bytes data, StreamFaults faults = {})
      : bytes(std::move(data)), stream(bytes, faults) {
    in.Attach(stream.handle());
  }
  ReadingState& fi() { return *in; }
  const FileBuffer& fb() { return in->file.buffer; }

  Bytes bytes;
  RecordingStream stream;
  Instance in;
};

TEST(FileWindow, NoHostCallUntilTheFirstByteIsWanted) {
  Window w(Numbered(10));
  EXPECT_TRUE(w.stream.calls().empty());
  EXPECT_EQ(CurrentFilePosition(w.fi().file), 0);
}

TEST(FileWindow, EmptyFileReadsAllBitsSet) {
  struct Case {
    const char* name;
    std::uint32_t (*read)(ReadingState&);
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"byte", [](ReadingState& in) { return static_cast<std::uint32_t>(FileGetByte(in.file)); },
       0xFFFFFFFFu},
      {"word", [](ReadingState& in) -> std::uint32_t { return FileGetWord(in.file); }, 0xFFFFu},
      {"long", [](ReadingState& in) { return FileGetLong(in.file); }, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w({});
    EXPECT_EQ(c.read(w.fi()), c.expected);
    EXPECT_EQ(w.fb().bytesValid, 0);
    EXPECT_EQ(w.fb().windowPosition, 0);
  }
}

TEST(FileWindow, File513BytesReadByteByByte) {
  Window w(Numbered(513));
  for (int i = 0; i < 513; ++i) {
    ASSERT_EQ(FileGetByte(w.fi().file), w.bytes[i]) << "byte " << i;
  }
  const std::vector<StreamCall> expected = {
      StreamCall::SeekCall(0, 0),
      StreamCall::ReadCall(0, 512, 512),
      StreamCall::SeekCall(0, 512),
      StreamCall::ReadCall(512, 512, 1),
  };
  EXPECT_EQ(w.stream.calls(), expected) << Describe(w.stream.calls());

  // From here on every request asks the host again at the same position and gets nothing.
  for (int round = 0; round < 3; ++round) {
    w.stream.ClearCalls();
    EXPECT_EQ(FileGetByte(w.fi().file), -1);
    const std::vector<StreamCall> again = {StreamCall::SeekCall(0, 513),
                                           StreamCall::ReadCall(513, 512, 0)};
    EXPECT_EQ(w.stream.calls(), again) << Describe(w.stream.calls());
    EXPECT_EQ(w.fb().windowPosition, 513);
    EXPECT_EQ(w.fb().bytesValid, 0);
  }
}

// Short reads are not errors: each fill starts directly after the bytes delivered, whatever the
// host hands out per call.
TEST(FileWindow, ShortReadsDeliverEveryByteInOrder) {
  struct Case {
    std::size_t size;
    std::uint32_t perRead;
  };
  const Case cases[] = {{100, 512}, {1000, 100}, {1000, 1}, {1025, 511}, {700, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.perRead << " per Read");
    StreamFaults faults;
    faults.maxBytesPerRead = c.perRead;
    Window w(Numbered(c.size), faults);
    for (std::size_t i = 0; i < c.size; ++i) {
      ASSERT_EQ(FileGetByte(w.fi().file), w.bytes[i]) << i;
    }
    EXPECT_EQ(FileGetByte(w.fi().file), -1);
    EXPECT_EQ(w.fb().windowPosition, static_cast<std::int32_t>(c.size));
    EXPECT_EQ(w.fb().bytesValid, 0);
    EXPECT_EQ(w.fb().bytesLeft, -1);
    for (const StreamCall& call : w.stream.calls())
      if (call.kind == StreamCall::Kind::kRead) {
        EXPECT_EQ(call.want, 512u);
      }
  }
}

// A failed Read delivers nothing whatever count it reports, and the next request asks again at
// the same position, so reading goes on correctly once the host recovers.
TEST(FileWindow, FailedReadDeliversNothingAndIsRetriedInPlace) {
  StreamFaults faults;
  faults.failReadNumber = 2;
  faults.failedReadDelivers = 512;
  Window w(Numbered(1200), faults);
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(FileGetByte(w.fi().file), w.bytes[i]);
  }
  EXPECT_EQ(FileGetByte(w.fi().file), -1);
  EXPECT_EQ(w.fb().bytesValid, 0);
  EXPECT_EQ(w.fb().windowPosition, 512);
  EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[512]);
  EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[513]);
  const std::vector<StreamCall> expected = {
      StreamCall::SeekCall(0, 0),   StreamCall::ReadCall(0, 512, 512),
      StreamCall::SeekCall(0, 512), StreamCall::ReadCall(512, 512, 512, 5),
      StreamCall::SeekCall(0, 512), StreamCall::ReadCall(512, 512, 512),
  };
  EXPECT_EQ(w.stream.calls(), expected) << Describe(w.stream.calls());
}

TEST(FileWindow, FailedFirstReadWithFullCountIsTheEndOfTheData) {
  StreamFaults faults;
  faults.failReadNumber = 1;
  faults.failedReadDelivers = 512;
  Window w(Numbered(600), faults);
  EXPECT_EQ(FileGetByte(w.fi().file), -1);
  EXPECT_EQ(w.fb().bytesValid, 0);
  EXPECT_EQ(w.fb().windowPosition, 0);
}

// A host whose Read claims more bytes than the window holds: the claim cannot be true, so the
// read counts as failed instead of letting the window's counts run past its 512 bytes.
class OverclaimingStream {
 public:
  OverclaimingStream(Bytes bytes, std::uint32_t claim) : bytes_(std::move(bytes)), claim_(claim) {
    block_.io.Read = &ReadThunk;
    block_.io.Seek = &SeekThunk;
    block_.self = this;
    stream_.io = &block_.io;
  }
  HostStream* handle() { return &stream_; }

 private:
  struct Block {
    HostIoRoutines io;
    OverclaimingStream* self;
  };
  static OverclaimingStream& Self(HostIoRoutines* io) {
    return *reinterpret_cast<Block*>(io)->self;
  }
  static std::int32_t ReadThunk(HostIoRoutines* io, void* dst, std::uint32_t want,
                                std::uint32_t* delivered) {
    OverclaimingStream& s = Self(io);
    const std::size_t n =
        std::min<std::size_t>(want, s.bytes_.size() - std::min(s.at_, s.bytes_.size()));
    if (n > 0) std::memcpy(dst, s.bytes_.data() + s.at_, n);
    *delivered = s.claim_;
    return 0;
  }
  static std::int32_t SeekThunk(HostIoRoutines* io, std::int32_t, std::int32_t offset) {
    Self(io).at_ = static_cast<std::size_t>(static_cast<std::uint32_t>(offset));
    return 0;
  }

  Bytes bytes_;
  std::uint32_t claim_;
  std::size_t at_ = 0;
  Block block_{};
  HostStream stream_{};
};

TEST(FileWindow, ReadClaimingMoreThanTheWindowCountsAsFailed) {
  struct Case {
    std::uint32_t claim;
    int firstByte;
  };
  // 65536 + 5 would pass for 5 bytes if only the low 16 bits of the claim were looked at.
  const Case cases[] = {{512, 0x11}, {511, 0x11}, {513, -1}, {65536 + 5, -1}, {0xFFFFFFFFu, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "claim " << c.claim);
    OverclaimingStream stream(Bytes(600, 0x11), c.claim);
    Instance in;
    in.Attach(stream.handle());
    EXPECT_EQ(FileGetByte(in->file), c.firstByte);
    EXPECT_LE(in->file.buffer.bytesValid, 512);
    if (c.firstByte < 0) {
      EXPECT_EQ(in->file.buffer.bytesValid, 0);
      // However often it is asked, a window that holds nothing gives nothing.
      for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(FileGetByte(in->file), -1);
      }
      EXPECT_EQ(in->file.buffer.bytesLeft, -1);
    }
  }
}

// SetFilePosition reuses the window when the position lies in it and costs no host call then;
// anywhere else it empties the window and calls Seek.
TEST(FileWindow, SetFilePositionInsideAndOutsideTheWindow) {
  struct Case {
    std::int32_t target;
    bool hostSeek;
  };
  // The window holds bytes 512 to 1023 of a 1200-byte file.
  const Case cases[] = {
      {512, false}, {513, false}, {800, false}, {1023, false},  // last byte of the window
      {1024, true},                                             // one past the window
      {511, true},                                              // one before it
      {0, true},    {1199, true}, {5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << c.target);
    Window w(Numbered(1200));
    SetFilePosition(w.fi().file, 512);
    ASSERT_EQ(FileGetByte(w.fi().file), w.bytes[512]);
    ASSERT_EQ(w.fb().windowPosition, 512);
    ASSERT_EQ(w.fb().bytesValid, 512);
    w.stream.ClearCalls();

    EXPECT_EQ(SetFilePosition(w.fi().file, c.target), 0);
    EXPECT_EQ(CurrentFilePosition(w.fi().file), c.target);
    if (c.hostSeek) {
      const std::vector<StreamCall> expected = {StreamCall::SeekCall(0, c.target)};
      EXPECT_EQ(w.stream.calls(), expected) << Describe(w.stream.calls());
      EXPECT_EQ(w.fb().bytesValid, 0);
      EXPECT_EQ(w.fb().windowPosition, c.target);
    } else {
      EXPECT_TRUE(w.stream.calls().empty()) << Describe(w.stream.calls());
      EXPECT_EQ(w.fb().bytesLeft, 512 - (c.target - 512));
      EXPECT_EQ(w.fb().cursor, w.fb().data + (c.target - 512));
    }
    const int expected = c.target < 1200 ? w.bytes[static_cast<std::size_t>(c.target)] : -1;
    EXPECT_EQ(FileGetByte(w.fi().file), expected);
  }
}

TEST(FileWindow, WordsAndLongsRunningOverTheEnd) {
  struct Case {
    std::size_t size;
    std::int32_t position;
    bool isLong;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {6, 2, true, 0x15141312u},
      {6, 4, true, 0xFFFF1514u},
      {6, 5, true, 0xFFFFFF15u},
      {6, 6, true, 0xFFFFFFFFu},
      {6, 4, false, 0x1514u},
      {6, 5, false, 0xFF15u},
      // The two last bytes lie in a second window.
      {514, 512, true, 0xFFFF1110u},
      {514, 510, true, 0x11100F0Eu},
      {513, 512, false, 0xFF10u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size << " bytes, at " << c.position << (c.isLong ? " long" : " word"));
    // 0x10, 0x11, ... from the start of the file and again from 512 on, so that the bytes
    // around the window edge read ... 0E 0F | 10 11.
    Bytes bytes(c.size);
    for (std::size_t i = 0; i < c.size; ++i)
      bytes[i] = static_cast<std::uint8_t>((0x10 + i) & 0xFF);
    Window w(bytes);
    if (c.size > 512) {
      ASSERT_EQ(FileGetByte(w.fi().file), bytes[0]);  // the first window stands at 0
    }
    SetFilePosition(w.fi().file, c.position);
    const std::uint32_t got = c.isLong ? FileGetLong(w.fi().file) : FileGetWord(w.fi().file);
    EXPECT_EQ(got, c.expected) << std::hex << got;
  }
}

// A byte put back is delivered again, also when it was the first byte of a fresh fill, and
// putting it back costs no host call.
TEST(FileWindow, GetUngetGetDeliversTheSameByte) {
  struct Case {
    std::int32_t start;  // where the window is placed first
    int skip;            // bytes taken before the byte put back
  };
  const Case cases[] = {{0, 0}, {0, 100}, {0, 511}, {0, 512}, {0, 513}, {100, 412}, {1000, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << ", skip " << c.skip);
    Window w(Numbered(1500));
    SetFilePosition(w.fi().file, c.start);
    for (int i = 0; i < c.skip; ++i) FileGetByte(w.fi().file);
    const std::size_t at = static_cast<std::size_t>(c.start + c.skip);
    ASSERT_EQ(FileGetByte(w.fi().file), w.bytes[at]);
    const std::size_t callsBefore = w.stream.calls().size();
    FileUngetByte(w.fi().file);
    EXPECT_EQ(CurrentFilePosition(w.fi().file), static_cast<std::int32_t>(at));
    EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[at]);
    EXPECT_EQ(w.stream.calls().size(), callsBefore);
    EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[at + 1]);
  }
}

// SeekFile(0xFFFFFFFC.file, 1) is a step back of four bytes; it calls the host only when the four
// bytes were not all in the window.
TEST(FileWindow, RelativeSeekBackFourBytes) {
  struct Case {
    std::int32_t start;
    bool hostSeek;
  };
  const Case cases[] = {{0, false},  {100, false}, {508, false},
                        {509, true}, {511, true},  {512, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start);
    Window w(Numbered(1500));
    SetFilePosition(w.fi().file, 0);
    for (std::int32_t i = 0; i < c.start; ++i) FileGetByte(w.fi().file);
    FileGetLong(w.fi().file);
    w.stream.ClearCalls();
    EXPECT_EQ(SeekFile(w.fi().file, static_cast<std::int32_t>(0xFFFFFFFCu), 1), 0);
    EXPECT_EQ(CurrentFilePosition(w.fi().file), c.start);
    const std::size_t seeks = w.stream.CountOf(StreamCall::Kind::kSeek);
    EXPECT_EQ(seeks, c.hostSeek ? 1u : 0u) << Describe(w.stream.calls());
    EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[static_cast<std::size_t>(c.start)]);
  }
}

TEST(FileWindow, SeekFileModes) {
  struct Case {
    const char* name;
    std::int32_t offset;
    std::uint16_t mode;
    StreamFaults faults;
    std::int32_t result;
    std::int32_t position;  // current file position afterwards, when the seek succeeds
  };
  StreamFaults tellAllBits;
  tellAllBits.tellAnswer = 0xFFFFFFFFu;
  StreamFaults tellFails;
  tellFails.failTell = true;
  StreamFaults seeksFail;
  seeksFail.failSeeks = true;
  const Case cases[] = {
      {"from the end", -10, 2, {}, 0, 990},
      {"to the end", 0, 2, {}, 0, 1000},
      {"from the end, Tell all bits set", -10, 2, tellAllBits, -1, 0},
      {"from the end, Tell fails", -10, 2, tellFails, -1, 0},
      {"from the end, Seek fails", -10, 2, seeksFail, -1, 0},
      {"absolute inside the window", 300, 0, seeksFail, 0, 300},
      {"absolute outside the window", 700, 0, seeksFail, -1, 0},
      {"absolute, other mode", 700, 3, {}, 0, 700},
      {"relative forward", 20, 1, {}, 0, 30},
      {"relative outside, Seek fails", 600, 1, seeksFail, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(Numbered(1000));
    for (int i = 0; i < 10; ++i) FileGetByte(w.fi().file);
    w.stream.SetFaults(c.faults);
    const FileBuffer before = w.fb();
    EXPECT_EQ(SeekFile(w.fi().file, c.offset, c.mode), c.result);
    if (c.result == 0) {
      EXPECT_EQ(CurrentFilePosition(w.fi().file), c.position);
      const int expected = c.position < 1000 ? w.bytes[static_cast<std::size_t>(c.position)] : -1;
      w.stream.SetFaults({});
      EXPECT_EQ(FileGetByte(w.fi().file), expected);
    } else if (c.mode == 2) {
      // A failed end-based seek leaves the window as it was.
      EXPECT_EQ(w.fb().bytesLeft, before.bytesLeft);
      EXPECT_EQ(w.fb().bytesValid, before.bytesValid);
      EXPECT_EQ(w.fb().windowPosition, before.windowPosition);
      EXPECT_EQ(w.fb().cursor, before.cursor);
      w.stream.SetFaults({});
      EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[10]);
    }
  }
}

// A long run of failing requests must keep the window's count in range: no request may ever
// take a byte from the empty window, and the position stays where the data ran out.
TEST(FileWindow, ThousandsOfFailingRequestsNeverDeliverAByte) {
  struct Case {
    const char* name;
    std::size_t size;
    StreamFaults faults;
  };
  StreamFaults allFail;
  allFail.failReadsFrom = 1;
  allFail.failedReadDelivers = 512;
  const Case cases[] = {
      {"empty file", 0, {}}, {"after 300 bytes", 300, {}}, {"every read fails", 800, allFail}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(Numbered(c.size), c.faults);
    if (c.faults.failReadsFrom == 0)
      for (std::size_t i = 0; i < c.size; ++i) {
        ASSERT_EQ(FileGetByte(w.fi().file), w.bytes[i]);
      }
    const std::int32_t end = c.faults.failReadsFrom != 0 ? 0 : static_cast<std::int32_t>(c.size);
    // Beyond the 16-bit range of the count, and then some.
    for (int i = 0; i < 70000; ++i) {
      ASSERT_EQ(FileGetByte(w.fi().file), -1) << "request " << i;
      ASSERT_EQ(w.fb().bytesLeft, -1) << "request " << i;
    }
    EXPECT_EQ(FileGetWord(w.fi().file), 0xFFFFu);
    EXPECT_EQ(FileGetLong(w.fi().file), 0xFFFFFFFFu);
    EXPECT_EQ(w.fb().windowPosition, end);
    EXPECT_EQ(w.fb().bytesValid, 0);
    if (c.faults.failReadsFrom != 0) {
      // Once the host delivers again, reading goes on from where it stopped.
      w.stream.SetFaults({});
      EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[0]);
      EXPECT_EQ(FileGetByte(w.fi().file), w.bytes[1]);
    }
  }
}

}  // namespace
}  // namespace jw::storage_test
