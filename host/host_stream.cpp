/*
 * Serves the filter's read, seek and tell callbacks from bytes in memory or from a file. The
 * static thunks wired up by the constructor find their stream through the block's back pointer and
 * go on to its virtual Read, Seek or Tell. Seek sets a shared 64-bit position, and Read delivers
 * from there and advances it. File reads go through read-ahead windows, with pread as the
 * fallback. Empty reads are counted and padded in ReadThunk alone, so ByteAt and BytesAt, which
 * call the virtuals directly, bypass both.
 */
#include "host/host_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/error.h"

namespace jw::host {
namespace {
// The end of the data is not a failure: it is reported as kOk with a delivered count of 0.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFailed = -1;
// Tell cannot answer positions at or above this: 0xFFFFFFFF is the filter's own failure value.
constexpr std::uint64_t kTellLimit = 0xFFFFFFFFu;
}  // namespace

// The block and the handle point into this very object, which is why a stream cannot be copied.
HostStreamBase::HostStreamBase() {
  block_.io.Read = &ReadThunk;
  block_.io.Seek = &SeekThunk;
  block_.io.Tell = &TellThunk;
  block_.owner = this;
  stream_.io = &block_.io;
}

HostStreamBase& HostStreamBase::Owner(HostIoRoutines* io) {
  return *reinterpret_cast<IoBlock*>(io)->owner;
}

// Steps in only when a non-empty request got nothing; a short read passes through unpadded. With
// 300 zeros left, an empty read of 512 delivers 300 zero bytes, and the next empty one calls the
// hook and delivers 0. The status is passed on unchanged in both cases.
std::int32_t HostStreamBase::ReadThunk(HostIoRoutines* io, void* dst, std::uint32_t want,
                                       std::uint32_t* delivered) {
  std::uint32_t got = 0;
  HostStreamBase& owner = Owner(io);
  const std::int32_t status = owner.Read(dst, want, &got);
  if (want > 0 && got == 0) {
    ++owner.emptyReads_;
    // FileStream keeps its read error once set, so after a failed direct read no later empty read
    // is padded either, even if its own status is kOk.
    if (status == kOk && owner.zerosLeft_ > 0 && dst != nullptr && owner.FailureMessage().empty()) {
      got = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, owner.zerosLeft_));
      std::memset(dst, 0, got);
      owner.zerosLeft_ -= got;
    } else if (owner.pastEndHook_) {
      owner.pastEndHook_();
    }
  }
  if (delivered != nullptr) *delivered = got;
  return status;
}

std::int32_t HostStreamBase::SeekThunk(HostIoRoutines* io, std::int32_t origin,
                                       std::int32_t offset) {
  return Owner(io).Seek(origin, offset);
}

std::int32_t HostStreamBase::TellThunk(HostIoRoutines* io, std::uint32_t* position) {
  std::uint32_t answer = 0;
  const std::int32_t status = Owner(io).Tell(&answer);
  if (position != nullptr) *position = answer;
  return status;
}

// Positions from 2^31 up turn negative in the cast, so Seek refuses them and the result is
// nullopt.
std::optional<std::uint8_t> HostStreamBase::ByteAt(std::uint32_t position) {
  if (Seek(JW_SEEK_FROM_START, static_cast<std::int32_t>(position)) != kOk) return std::nullopt;
  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  if (Read(&byte, 1, &got) != kOk || got != 1) return std::nullopt;
  return byte;
}

std::size_t HostStreamBase::BytesAt(std::uint32_t position, std::span<std::uint8_t> into) {
  if (Seek(JW_SEEK_FROM_START, static_cast<std::int32_t>(position)) != kOk) return 0;
  std::size_t total = 0;
  // Read may deliver less than asked before the end, so the loop runs until the span is full or a
  // read fails or comes back empty. What was read before a failure still counts.
  while (total < into.size()) {
    const auto want =
        static_cast<std::uint32_t>(std::min<std::size_t>(into.size() - total, 1u << 20));
    std::uint32_t got = 0;
    if (Read(into.data() + total, want, &got) != kOk || got == 0) break;
    total += got;
  }
  return total;
}

std::int32_t PositionedStream::Seek(std::int32_t origin, std::int32_t offset) {
  std::int64_t base = 0;
  switch (origin) {
    case JW_SEEK_FROM_START:
      base = 0;
      break;
    case 1:
      base = static_cast<std::int64_t>(position_);
      break;
    case JW_SEEK_FROM_END:
      base = static_cast<std::int64_t>(size_);
      break;
    default:
      return kFailed;
  }
  // The sum is taken in 64 bits so that it cannot wrap. With a size of 100, an offset of -10 from
  // the end gives 90, while -101 is refused and leaves the position where it was.
  const std::int64_t target = base + offset;
  if (target < 0) return kFailed;
  // Past the end is allowed, as with lseek: reads there deliver nothing.
  position_ = static_cast<std::uint64_t>(target);
  return kOk;
}

std::int32_t PositionedStream::Tell(std::uint32_t* position) {
  if (position_ >= kTellLimit) return kFailed;
  *position = static_cast<std::uint32_t>(position_);
  return kOk;
}

std::int32_t MemoryStream::Read(void* dst, std::uint32_t want, std::uint32_t* delivered) {
  *delivered = 0;
  if (dst == nullptr && want > 0) return kFailed;
  // Must come before the subtraction: at position 12 of 10 bytes, the unsigned difference would
  // wrap to a huge count.
  if (position() >= bytes_.size()) return kOk;
  const std::uint64_t available = bytes_.size() - position();
  const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, available));
  if (n > 0) std::memcpy(dst, bytes_.data() + position(), n);
  Advance(n);
  *delivered = n;
  return kOk;
}

// Leaves the stream's position alone, unlike FileStream's version, which seeks.
std::span<const std::uint8_t> MemoryStream::ViewAt(std::uint32_t position, std::uint32_t want) {
  if (position >= bytes_.size()) return {};
  return bytes_.subspan(position, std::min<std::size_t>(want, bytes_.size() - position));
}

std::unique_ptr<FileStream> FileStream::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw SystemError(path, "cannot open", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw SystemError(path, "cannot read", err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw SystemError(path, "cannot read", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  const FileTime modified{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                          static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  // The constructor is private, so std::make_unique cannot be used here.
  return std::unique_ptr<FileStream>(
      new FileStream(fd, path, static_cast<std::uint64_t>(st.st_size), modified));
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FileStream::FailureMessage() const {
  if (readErrno_ == 0) return {};
  return SystemError(path_, "cannot read", readErrno_).what();
}

// Loops because pread may return fewer bytes than asked. On an error the position stays put and
// the delivered count keeps the 0 that Read set, even if earlier rounds got bytes.
std::int32_t FileStream::ReadDirect(unsigned char* out, std::uint32_t want,
                                    std::uint32_t* delivered) {
  std::uint32_t got = 0;
  while (got < want) {
    const auto at = static_cast<off_t>(position() + got);
    const ssize_t n = ::pread(fd_, out + got, want - got, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      readErrno_ = errno;
      return kFailed;
    }
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  Advance(got);
  *delivered = got;
  return kOk;
}

// A request running past the window counts as held only when the file ended inside it. With start
// 0, size 100 and atEnd set, 20 bytes at 90 are held and yield 10, and position 100 is held and
// yields none, but 101 is not held.
bool FileStream::Window::Holds(std::uint64_t position, std::uint32_t want) const {
  if (bytes == nullptr || position < start) return false;
  const std::uint64_t end = start + size;
  return position + want <= end || (atEnd && position <= end);
}

// A failure empties the window, so stale bytes are not served, and leaves readErrno_ unset;
// ReadDirect is what records an error.
bool FileStream::Refill(Window& window) {
  // Not zeroed: only the `size` bytes read into it are ever looked at.
  if (!window.bytes) window.bytes.reset(new unsigned char[kWindow]);
  // A file that fits in a window is read whole, once, in one call: a batch of small documents
  // would otherwise read each twice (the header first, then from the start) and ask each time
  // for the end the size already tells.
  const bool whole = size() <= kWindow;
  window.start = whole ? 0 : position();
  window.size = 0;
  window.atEnd = false;
  while (window.size < kWindow) {
    // Stops at the size taken when the file was opened, which saves the extra pread that would
    // return 0.
    if (whole && window.size == size()) {
      window.atEnd = true;
      break;
    }
    const auto at = static_cast<off_t>(window.start + window.size);
    const ssize_t n = ::pread(fd_, window.bytes.get() + window.size, kWindow - window.size, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      window.size = 0;
      return false;
    }
    if (n == 0) {
      window.atEnd = true;
      break;
    }
    window.size += static_cast<std::uint32_t>(n);
  }
  return true;
}

std::span<const std::uint8_t> FileStream::ViewAt(std::uint32_t at, std::uint32_t want) {
  want = std::min(want, kWindow);
  // Refill reads a larger file from the current position, so the seek has to come first.
  if (Seek(JW_SEEK_FROM_START, static_cast<std::int32_t>(at)) != kOk) return {};
  Window* window = nullptr;
  for (Window& w : windows_) {
    if (w.Holds(at, want)) window = &w;
  }
  if (window == nullptr) {
    // An unused window has lastUse 0 and therefore goes before one that has served a read.
    window =
        &*std::min_element(windows_.begin(), windows_.end(),
                           [](const Window& a, const Window& b) { return a.lastUse < b.lastUse; });
    if (!Refill(*window) || !window->Holds(at, want)) return {};
  }
  window->lastUse = ++reads_;
  const std::uint64_t offset = at - window->start;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(want, window->size - offset));
  return {window->bytes.get() + offset, n};
}

std::int32_t FileStream::Read(void* dst, std::uint32_t want, std::uint32_t* delivered) {
  *delivered = 0;
  if (dst == nullptr && want > 0) return kFailed;
  auto* out = static_cast<unsigned char*>(dst);
  // A request larger than a window goes straight to the file and leaves the windows as they are.
  if (want > kWindow) return ReadDirect(out, want, delivered);
  Window* window = nullptr;
  for (Window& w : windows_) {
    if (w.Holds(position(), want)) window = &w;
  }
  // In a large file, 1000 bytes at 65000 do not fit a window covering 0 to 65535, so another
  // window is filled starting at 65000.
  if (window == nullptr) {
    window =
        &*std::min_element(windows_.begin(), windows_.end(),
                           [](const Window& a, const Window& b) { return a.lastUse < b.lastUse; });
    // A window that cannot be read whole may still hold the bytes asked for: those are read as
    // they are, so an error surfaces only where the filter reads.
    if (!Refill(*window) || !window->Holds(position(), want))
      return ReadDirect(out, want, delivered);
  }
  window->lastUse = ++reads_;
  const std::uint64_t offset = position() - window->start;
  // Holds guarantees that the offset is at most the window's size, so the subtraction cannot wrap;
  // at the end of the file n is 0.
  const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, window->size - offset));
  if (n > 0) std::memcpy(out, window->bytes.get() + offset, n);
  Advance(n);
  *delivered = n;
  return kOk;
}

}  // namespace jw::host
