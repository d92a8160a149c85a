/*
 * Checks how tagged messages travel over a stream socket: a tag byte, a 64-bit payload length in
 * the machine's byte order, then the payload, with a descriptor able to ride along. The socket
 * tests write into one end of a fresh pair and read from the other. The PeekFrame tests work on
 * bytes in memory, which Framed lays out by hand.
 */
#include "workers/frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

namespace jw::workers {
namespace {

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0); }
  void TearDown() override {
    for (int& fd : ends_)
      if (fd >= 0) ::close(fd);
  }
  void CloseWriter() {
    ::close(ends_[0]);
    // Marked as closed so that TearDown skips it; the number may by then belong to another
    // descriptor.
    ends_[0] = -1;
  }
  int writer() const { return ends_[0]; }
  int reader() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

TEST_F(SocketPair, FramesArriveWholeAndInOrder) {
  // Larger than a socket's buffer, so that both ends go round their loops.
  std::string big(8 << 20, '\0');
  // The bytes run 7, 138, 13 and so on, and repeat only after 256, so data lost or shifted by
  // anything but a multiple of 256 bytes fails the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + 7);
  // The writer needs its own thread: it blocks once the socket's buffer is full, and only the
  // reads below drain it.
  std::thread send([&] {
    EXPECT_TRUE(WriteFrame(writer(), 'a', big));
    EXPECT_TRUE(WriteFrame(writer(), 'b'));
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_TRUE(WriteFrame(writer(), 'c', std::string_view("\0x", 2)));
  });
  Frame frame;
  ASSERT_TRUE(ReadFrame(reader(), frame));
  EXPECT_EQ(frame.tag, 'a');
  EXPECT_TRUE(frame.payload == big);
  EXPECT_EQ(frame.descriptor, -1);
  ASSERT_TRUE(ReadFrame(reader(), frame));
  EXPECT_EQ(frame.tag, 'b');
  EXPECT_EQ(frame.payload, "");
  ASSERT_TRUE(ReadFrame(reader(), frame));
  EXPECT_EQ(frame.tag, 'c');
  EXPECT_EQ(frame.payload, std::string_view("\0x", 2));
  send.join();
}

TEST_F(SocketPair, DescriptorTravelsWithItsFrame) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_TRUE(WriteFrame(writer(), 'T', "first", pipeEnds[1]));
  ASSERT_TRUE(WriteFrame(writer(), 'T', "second"));
  ::close(pipeEnds[1]);
  Frame frame;
  ASSERT_TRUE(ReadFrame(reader(), frame));
  EXPECT_EQ(frame.payload, "first");
  ASSERT_GE(frame.descriptor, 0);
  // The received descriptor is the pipe's writing end: what goes in comes out of the pipe.
  ASSERT_EQ(::write(frame.descriptor, "ok", 2), 2);
  ::close(frame.descriptor);
  char got[3] = {};
  EXPECT_EQ(::read(pipeEnds[0], got, sizeof got), 2);
  EXPECT_STREQ(got, "ok");
  ::close(pipeEnds[0]);
  ASSERT_TRUE(ReadFrame(reader(), frame));
  EXPECT_EQ(frame.payload, "second");
  // The same Frame is reused, so the first frame's descriptor number must not linger in it.
  EXPECT_EQ(frame.descriptor, -1);
}

TEST_F(SocketPair, FrameCutShortOrNeverSentIsNotRead) {
  // The header promises 10 payload bytes, but 3 come before the stream ends.
  char header[kFrameHeaderSize] = {'E'};
  const std::uint64_t size = 10;
  std::memcpy(header + 1, &size, sizeof size);
  ASSERT_EQ(::write(writer(), header, sizeof header), static_cast<ssize_t>(sizeof header));
  ASSERT_EQ(::write(writer(), "abc", 3), 3);
  CloseWriter();
  Frame frame;
  EXPECT_FALSE(ReadFrame(reader(), frame));
  EXPECT_FALSE(ReadFrame(reader(), frame));
}

TEST_F(SocketPair, WritingToAGoneReaderFailsWithoutSignal) {
  ::close(reader());
  // SIGPIPE would end the test process here.
  EXPECT_FALSE(WriteFrame(writer(), 'E', "answer"));
}

std::string Framed(char tag, std::string_view payload) {
  std::string bytes(1, tag);
  const std::uint64_t size = payload.size();
  bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
  bytes += payload;
  return bytes;
}

TEST(PeekFrame, WaitsForTheWholeFrameAndTakesOnlyIt) {
  const std::string frame = Framed('E', "payload");
  const std::string bytes = frame + Framed('X', "next");
  // Starts out true, so the loop also proves that PeekFrame clears it when bytes are merely
  // lacking.
  bool garbled = true;
  for (std::size_t n = 0; n < frame.size(); ++n) {
    EXPECT_FALSE(PeekFrame(std::string_view(bytes).substr(0, n), 100, garbled)) << n;
    EXPECT_FALSE(garbled) << n;
  }
  const auto whole = PeekFrame(bytes, 100, garbled);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(garbled);
  EXPECT_EQ(whole->tag, 'E');
  EXPECT_EQ(whole->payload, "payload");
  // The size counts header and payload, 1 + 8 + 7 = 16 here, which is where the next frame begins.
  EXPECT_EQ(whole->size, frame.size());
}

TEST(PeekFrame, LengthBeyondTheLimitIsGarbledAtOnce) {
  bool garbled = false;
  // Only the header has come: a frame this long is never waited for.
  EXPECT_FALSE(
      PeekFrame(Framed('E', std::string(101, 'x')).substr(0, kFrameHeaderSize), 100, garbled));
  EXPECT_TRUE(garbled);
  // The limit is inclusive: 100 bytes pass where 101 did not, and the flag left true by the call
  // before is cleared.
  EXPECT_TRUE(PeekFrame(Framed('E', std::string(100, 'x')), 100, garbled));
  EXPECT_FALSE(garbled);
}

}  // namespace
}  // namespace jw::workers
