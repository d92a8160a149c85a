// The recording stream that the filter's tests use to watch and to provoke its reads.
#include "tests/support/recording_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace jw::test {

// Drives the recording stream through its routine block and checks the results against the calls
// it recorded or the faults it was given. Each test builds streams over a byte pattern, and the
// position carries over between calls, so their order decides what Read and Tell give. PrintTo
// lets GoogleTest show a mismatching call as readable text.
void PrintTo(const StreamCall& c, std::ostream* os) { *os << ToString(c); }

namespace {

using Call = StreamCall;

// Byte i holds i modulo 256, since the 8-bit counter wraps after 255; byte 599 is 87.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Seek(0, at) then Read(512), the only way the filter reads.
std::int32_t ReadAt(RecordingStream& s, std::uint32_t at, std::uint32_t* got, std::uint8_t* buf) {
  HostIoRoutines* io = s.handle()->io;
  io->Seek(io, JW_SEEK_FROM_START, static_cast<std::int32_t>(at));
  return io->Read(io, buf, 512, got);
}

TEST(RecordingStream, RecordsEveryCallWithItsArguments) {
  const auto bytes = Pattern(600);
  RecordingStream s(bytes);
  HostIoRoutines* io = s.handle()->io;
  std::uint8_t buf[512];
  std::uint32_t got = 0, pos = 0;
  io->Seek(io, 0, 512);
  io->Read(io, buf, 512, &got);
  // The read took the last 88 of 600 bytes and left the position at 600, so 8 back from the end is
  // 592.
  io->Seek(io, 2, -8);
  io->Tell(io, &pos);
  const std::vector<Call> expected = {Call::SeekCall(0, 512), Call::ReadCall(512, 512, 88),
                                      Call::SeekCall(2, -8), Call::TellCall(592)};
  EXPECT_EQ(s.calls(), expected);
  EXPECT_EQ(s.CountOf(Call::Kind::kSeek), 2u);
}

TEST(RecordingStream, FaultsShapeWhatEachReadDelivers) {
  const auto bytes = Pattern(1000);
  struct Case {
    const char* name;
    StreamFaults faults;
    // delivered count and status of reads 1, 2 and 3, each at position 0, 512 and 512 again
    std::vector<std::pair<std::uint32_t, std::int32_t>> expected;
  };
  StreamFaults oneByte;
  oneByte.maxBytesPerRead = 1;
  StreamFaults second;
  second.failReadNumber = 2;
  // Unlike failReadNumber, this fault lasts: read 3 fails too instead of delivering 488 bytes.
  StreamFaults fromSecond;
  fromSecond.failReadsFrom = 2;
  StreamFaults lyingCount;
  lyingCount.failReadNumber = 1;
  lyingCount.failedReadDelivers = 512;
  const Case cases[] = {
      {"no faults", {}, {{512, 0}, {488, 0}, {488, 0}}},
      {"one byte per read", oneByte, {{1, 0}, {1, 0}, {1, 0}}},
      {"second read fails", second, {{512, 0}, {0, 5}, {488, 0}}},
      {"reads fail from the second on", fromSecond, {{512, 0}, {0, 5}, {0, 5}}},
      {"failed read claims a full window", lyingCount, {{512, 5}, {488, 0}, {488, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStream s(bytes, c.faults);
    std::uint8_t buf[512];
    const std::uint32_t positions[] = {0, 512, 512};
    for (std::size_t i = 0; i < 3; ++i) {
      // No case expects 777, so a read that leaves the count unset fails the check.
      std::uint32_t got = 777;
      const std::int32_t status = ReadAt(s, positions[i], &got, buf);
      EXPECT_EQ(got, c.expected[i].first) << "read " << i + 1;
      EXPECT_EQ(status, c.expected[i].second) << "read " << i + 1;
      // A failed read may claim 512 bytes, so the count alone does not show that the buffer was
      // filled.
      if (status == 0 && got > 0) {
        EXPECT_EQ(buf[0], bytes[positions[i]]);
      }
    }
  }
}

TEST(RecordingStream, SeekAndTellFaults) {
  const auto bytes = Pattern(100);
  HostIoRoutines* io = nullptr;
  std::uint32_t pos = 0;

  StreamFaults seeks;
  seeks.failSeeks = true;
  RecordingStream failingSeeks(bytes, seeks);
  io = failingSeeks.handle()->io;
  EXPECT_NE(io->Seek(io, 0, 10), 0);
  ASSERT_EQ(io->Tell(io, &pos), 0);
  EXPECT_EQ(pos, 0u) << "a failed seek does not move";

  StreamFaults allBits;
  // Tell still succeeds here; the seek to the end would otherwise make it answer 100.
  allBits.tellAnswer = 0xFFFFFFFFu;
  RecordingStream badTell(bytes, allBits);
  io = badTell.handle()->io;
  EXPECT_EQ(io->Seek(io, 2, 0), 0);
  EXPECT_EQ(io->Tell(io, &pos), 0);
  EXPECT_EQ(pos, 0xFFFFFFFFu);

  StreamFaults tellFails;
  tellFails.failTell = true;
  RecordingStream noTell(bytes, tellFails);
  io = noTell.handle()->io;
  EXPECT_NE(io->Tell(io, &pos), 0);
  // A failing Tell is recorded as well, with position 0 and status 5.
  EXPECT_EQ(noTell.calls().back(), Call::TellCall(0, 5));
}

}  // namespace
}  // namespace jw::test
