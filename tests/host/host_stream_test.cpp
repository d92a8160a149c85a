// The file and memory streams as the filter sees them: every call goes through the HostIoRoutines
// block that the handle's fourth field points at.
#include "host/host_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "host/error.h"

namespace jw::host {
namespace {

// The filter finds the routine block by this byte offset, so a field added or moved before it has
// to stop the build.
static_assert(offsetof(HostStream, io) == 24);

// Calls the routines as the filter does, passing the block itself as the first argument. It holds
// a bare pointer, so the stream it came from must outlive it.
struct Io {
  HostIoRoutines* io;
  std::int32_t Read(void* dst, std::uint32_t want, std::uint32_t* got) {
    return io->Read(io, dst, want, got);
  }
  std::int32_t Seek(std::int32_t origin, std::int32_t offset) {
    return io->Seek(io, origin, offset);
  }
  std::int32_t Tell(std::uint32_t* pos) { return io->Tell(io, pos); }
};

// The byte at position i is i % 256, so the tests can work out the content expected at an offset.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string and not a
    // temporary path.
    std::string pattern = (std::filesystem::temp_directory_path() / "jwhost-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto p = path_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller opens it by the returned path.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return p;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Both stream kinds must behave alike, so every case runs over each.
struct StreamKind {
  const char* name;
  std::function<std::unique_ptr<HostStreamBase>(const std::vector<std::uint8_t>&, TempDir&)> make;
};

class StreamSemantics : public ::testing::TestWithParam<StreamKind> {
 protected:
  std::unique_ptr<HostStreamBase> Make(const std::vector<std::uint8_t>& bytes) {
    // Keeps the bytes in the fixture, since a caller may pass a temporary, as Make({}) does. They
    // and the directory then outlive the stream, which is local to the test body.
    bytes_ = bytes;
    return GetParam().make(bytes_, dir_);
  }
  std::vector<std::uint8_t> bytes_;
  TempDir dir_;
};

TEST_P(StreamSemantics, ReadsFromTheSeekPositionAndStopsAtTheEnd) {
  auto stream = Make(Pattern(1000));
  Io io{stream->handle()->io};
  struct Case {
    std::int32_t origin, offset;
    std::uint32_t want, expectDelivered, expectFirst, expectTellAfter;
  };
  // Origin 0 counts from the start and 2 from the end: (2, -10) in 1000 bytes lands on 990,
  // delivers 10 bytes and leaves Tell at 1000. Seeking past the end succeeds, and a read there
  // delivers nothing and leaves the position at 5000.
  const Case cases[] = {
      {0, 0, 512, 512, 0, 512},
      {0, 512, 512, 488, 512 % 256, 1000},
      {0, 999, 512, 1, 999 % 256, 1000},
      {0, 1000, 512, 0, 0, 1000},
      {0, 5000, 512, 0, 0, 5000},
      {2, -10, 512, 10, 990 % 256, 1000},
      {2, 0, 16, 0, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seek(" << c.origin << ", " << c.offset << ")");
    ASSERT_EQ(io.Seek(c.origin, c.offset), 0);
    std::vector<std::uint8_t> buf(c.want, 0xCC);
    // Starts at a value no case expects, so a read that never sets the count fails.
    std::uint32_t got = 12345;
    EXPECT_EQ(io.Read(buf.data(), c.want, &got), 0);
    EXPECT_EQ(got, c.expectDelivered);
    // With nothing delivered the buffer still holds its 0xCC fill, so expectFirst is a mere
    // placeholder in those rows.
    if (got > 0) {
      EXPECT_EQ(buf[0], c.expectFirst);
    }
    std::uint32_t pos = 0;
    EXPECT_EQ(io.Tell(&pos), 0);
    EXPECT_EQ(pos, c.expectTellAfter);
  }
}

TEST_P(StreamSemantics, SeekFromTheEndIsAnAbsolutePositionForTell) {
  auto stream = Make(Pattern(300));
  Io io{stream->handle()->io};
  std::uint32_t pos = 0;
  ASSERT_EQ(io.Seek(JW_SEEK_FROM_END, 0), 0);
  ASSERT_EQ(io.Tell(&pos), 0);
  EXPECT_EQ(pos, 300u);
  ASSERT_EQ(io.Seek(JW_SEEK_FROM_END, -4), 0);
  ASSERT_EQ(io.Tell(&pos), 0);
  EXPECT_EQ(pos, 296u);
}

TEST_P(StreamSemantics, RefusesSeeksBeforeTheStartAndUnknownOrigins) {
  auto stream = Make(Pattern(10));
  Io io{stream->handle()->io};
  // Moves off zero first, so that a refused seek which reset the position would show. With 10
  // bytes, (2, -11) would land on -1.
  ASSERT_EQ(io.Seek(0, 4), 0);
  EXPECT_NE(io.Seek(0, -1), 0);
  EXPECT_NE(io.Seek(2, -11), 0);
  EXPECT_NE(io.Seek(7, 0), 0);
  std::uint32_t pos = 0;
  ASSERT_EQ(io.Tell(&pos), 0);
  EXPECT_EQ(pos, 4u) << "a refused seek leaves the position";
}

TEST_P(StreamSemantics, EmptyStreamDeliversNothing) {
  auto stream = Make({});
  Io io{stream->handle()->io};
  std::uint8_t buf[512];
  std::uint32_t got = 99;
  ASSERT_EQ(io.Seek(0, 0), 0);
  // Reading at the end is a success with a count of zero, not an error.
  EXPECT_EQ(io.Read(buf, 512, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(stream->ByteAt(0), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamSemantics,
    ::testing::Values(StreamKind{"memory",
                                 [](const std::vector<std::uint8_t>& b,
                                    TempDir&) -> std::unique_ptr<HostStreamBase> {
                                   return std::make_unique<MemoryStream>(b);
                                 }},
                      StreamKind{"file",
                                 [](const std::vector<std::uint8_t>& b,
                                    TempDir& d) -> std::unique_ptr<HostStreamBase> {
                                   // The file is written into the fixture's directory, which is
                                   // removed only after the test body has released the stream.
                                   return FileStream::Open(d.Write("doc.bin", b).string());
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileStream, OpenFailuresNameThePathAndTheReason) {
  TempDir dir;
  struct Case {
    std::filesystem::path path;
    const char* reason;
  };
  // The reasons are the system's own texts for ENOENT and EISDIR.
  const Case cases[] = {{dir.path() / "missing.jw", "No such file or directory"},
                        {dir.path(), "Is a directory"}};
  for (const Case& c : cases) {
    try {
      FileStream::Open(c.path.string());
      ADD_FAILURE() << c.path << " opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.category(), ErrorCategory::kIo);
      EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// A file that fits in one window is read whole on the first read, wherever that is: every read
// after it, before or after the first, gets the file's own bytes, and a read at or past the end
// gets what is left of it.
TEST(FileStream, ReadsAFileThatFitsInAWindowAtAnyPositionInAnyOrder) {
  TempDir dir;
  // The last two sizes sit just below and exactly at the window limit, the largest file this rule
  // covers.
  for (const std::uint32_t size : {1u, 658u, FileStream::kWindow - 1, FileStream::kWindow}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const auto bytes = Pattern(size);
    auto stream = FileStream::Open(dir.Write("small.bin", bytes).string());
    Io io{stream->handle()->io};
    // Begins in the middle and then goes back to 0, so the first read does not start where the
    // file does.
    const std::uint32_t positions[] = {size / 2, 0, size - 1, size, size + 10, size / 3};
    for (const std::uint32_t at : positions) {
      SCOPED_TRACE("at " + std::to_string(at));
      std::uint8_t buf[700];
      std::uint32_t got = 99;
      ASSERT_EQ(io.Seek(0, static_cast<std::int32_t>(at)), 0);
      ASSERT_EQ(io.Read(buf, sizeof buf, &got), 0);
      // For size 658, position 329 leaves 329 bytes and position 668 leaves none. The 700-byte
      // buffer caps the count only for the larger files.
      const std::uint32_t left = at < size ? size - at : 0;
      ASSERT_EQ(got, std::min<std::uint32_t>(left, sizeof buf));
      // The clamp keeps the iterator within the vector when the position is past the end; the
      // compared range is then empty.
      EXPECT_TRUE(std::equal(buf, buf + got, bytes.begin() + std::min(at, size)));
    }
  }
}

TEST(FileStream, ReadsAFileLargerThanOneWindowByPosition) {
  TempDir dir;
  const auto bytes = Pattern(70000);
  auto stream = FileStream::Open(dir.Write("big.bin", bytes).string());
  Io io{stream->handle()->io};
  // 4464 bytes remain after this position, so the 512-byte read must be delivered in full.
  ASSERT_EQ(io.Seek(0, 65536), 0);
  std::uint8_t buf[512];
  std::uint32_t got = 0;
  ASSERT_EQ(io.Read(buf, 512, &got), 0);
  ASSERT_EQ(got, 512u);
  EXPECT_TRUE(std::equal(buf, buf + 512, bytes.begin() + 65536));
  EXPECT_EQ(stream->fileSize(), 70000u);
  EXPECT_EQ(stream->FailureMessage(), "");
}

}  // namespace
}  // namespace jw::host
