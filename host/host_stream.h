// Streams the filter reads documents through. Each object embeds the HostStream handle the filter
// is given and the HostIoRoutines block it leads to; the callbacks find the object again from the
// block's address, so no global state is needed and any number of streams can be open.
#pragma once

#include <jwfilter/host_abi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "host/file_time.h"

namespace jw::host {

class HostStreamBase {
 public:
  HostStreamBase();
  HostStreamBase(const HostStreamBase&) = delete;
  HostStreamBase& operator=(const HostStreamBase&) = delete;
  virtual ~HostStreamBase() = default;

  // The handle to pass to VwStreamOpen, VwStreamRead and VwStreamSeek.
  HostStream* handle() noexcept { return &stream_; }

  // Set when a read failed for a reason other than the end of the data, so a caller can tell an
  // unreadable file from a damaged document (the filter sees both as missing bytes).
  virtual std::string FailureMessage() const { return {}; }
  // When the document's file was last written; none for bytes that come from no file (standard
  // input, a pipe, bytes in memory) unless their caller knows it.
  virtual std::optional<FileTime> modified() const { return std::nullopt; }

  // Reads that found no byte to deliver: at the end of the data, or failed. A reader that asked
  // for bytes there took missing bytes for data.
  std::uint64_t emptyReads() const noexcept { return emptyReads_; }
  // What such a read delivers from now on: zero bytes, `zeros` of them in all, and once they are
  // used up nothing, with `onEmpty` called before the reader gets its missing bytes. The default
  // is nothing and no call. A read that failed gets no zeros.
  void SetPastEnd(std::uint64_t zeros, std::function<void()> onEmpty) {
    zerosLeft_ = zeros;
    pastEndHook_ = std::move(onEmpty);
  }
  std::uint64_t zerosLeft() const noexcept { return zerosLeft_; }

  // One byte at `position`, read through the same routines the filter uses (so it moves the
  // stream's position); nullopt when there is none.
  std::optional<std::uint8_t> ByteAt(std::uint32_t position);
  // Up to `into.size()` bytes from `position`, the same way; the number read (fewer at the end).
  std::size_t BytesAt(std::uint32_t position, std::span<std::uint8_t> into);
  // Up to `want` bytes from `position` where the stream holds them in memory already, without a
  // copy, valid until the stream is next used; empty when it does not (then BytesAt() reads
  // them). For scans over much of a file.
  virtual std::span<const std::uint8_t> ViewAt(std::uint32_t /*position*/, std::uint32_t /*want*/) {
    return {};
  }

 protected:
  virtual std::int32_t Read(void* dst, std::uint32_t want, std::uint32_t* delivered) = 0;
  virtual std::int32_t Seek(std::int32_t origin, std::int32_t offset) = 0;
  virtual std::int32_t Tell(std::uint32_t* position) = 0;

 private:
  // Standard layout with the routines first, so the block's address is the IoBlock's address.
  struct IoBlock {
    HostIoRoutines io;
    HostStreamBase* owner;
  };
  static HostStreamBase& Owner(HostIoRoutines* io);
  static std::int32_t ReadThunk(HostIoRoutines* io, void* dst, std::uint32_t want,
                                std::uint32_t* delivered);
  static std::int32_t SeekThunk(HostIoRoutines* io, std::int32_t origin, std::int32_t offset);
  static std::int32_t TellThunk(HostIoRoutines* io, std::uint32_t* position);

  IoBlock block_{};
  HostStream stream_{};
  std::uint64_t emptyReads_ = 0;
  std::uint64_t zerosLeft_ = 0;
  std::function<void()> pastEndHook_;
};

// The position arithmetic shared by the file and memory streams: a position within [0, 2^32-2]
// that Seek moves from the start, from the current position or from the end.
class PositionedStream : public HostStreamBase {
 protected:
  explicit PositionedStream(std::uint64_t size) : size_(size) {}

  std::int32_t Seek(std::int32_t origin, std::int32_t offset) override;
  std::int32_t Tell(std::uint32_t* position) override;

  std::uint64_t size() const noexcept { return size_; }
  std::uint64_t position() const noexcept { return position_; }
  void Advance(std::uint32_t n) noexcept { position_ += n; }

 private:
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

// A stream over bytes the caller keeps alive; `modified` is the time of the file they were read
// from, when the caller knows it (a browser's File does).
class MemoryStream : public PositionedStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> bytes,
                        std::optional<FileTime> modified = std::nullopt)
      : PositionedStream(bytes.size()), bytes_(bytes), modified_(modified) {}

  std::span<const std::uint8_t> ViewAt(std::uint32_t position, std::uint32_t want) override;
  std::optional<FileTime> modified() const override { return modified_; }

 protected:
  std::int32_t Read(void* dst, std::uint32_t want, std::uint32_t* delivered) override;
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::optional<FileTime> modified_;
};

// A stream over a file, read by position with pread; the file is never loaded whole. The
// filter reads in pieces of a few hundred bytes, so reads are served from windows of the file
// read ahead, kWindow bytes at a time. It moves between the text and the index tables, so a few
// windows are kept, and the one used least recently is read again.
class FileStream : public PositionedStream {
 public:
  static constexpr std::uint32_t kWindow = 64 * 1024;
  static constexpr std::size_t kWindows = 4;

  // Throws Error(kIo) with the path and the system's reason when the file cannot be opened, or
  // when it is not a regular file.
  static std::unique_ptr<FileStream> Open(const std::string& path);
  ~FileStream() override;

  std::string FailureMessage() const override;
  std::span<const std::uint8_t> ViewAt(std::uint32_t position, std::uint32_t want) override;
  // From the open descriptor, so it is the time of the file read, whatever the name now names.
  std::optional<FileTime> modified() const override { return modified_; }
  const std::string& path() const noexcept { return path_; }
  std::uint64_t fileSize() const noexcept { return size(); }

 protected:
  std::int32_t Read(void* dst, std::uint32_t want, std::uint32_t* delivered) override;

 private:
  FileStream(int fd, std::string path, std::uint64_t size, FileTime modified)
      : PositionedStream(size), fd_(fd), path_(std::move(path)), modified_(modified) {}

  struct Window {
    std::unique_ptr<unsigned char[]> bytes;  // allocated on first use
    std::uint64_t start = 0;                 // file position of bytes[0]
    std::uint32_t size = 0;                  // bytes that hold the file
    bool atEnd = false;                      // the file ended within the window
    std::uint64_t lastUse = 0;
    bool Holds(std::uint64_t position, std::uint32_t want) const;
  };

  // Reads `window` at the current position; false when the file cannot be read there.
  bool Refill(Window& window);
  // The bytes at the current position straight from the file, as if there were no window.
  std::int32_t ReadDirect(unsigned char* out, std::uint32_t want, std::uint32_t* delivered);

  int fd_ = -1;
  std::string path_;
  FileTime modified_;
  int readErrno_ = 0;
  std::array<Window, kWindows> windows_;
  std::uint64_t reads_ = 0;
};

}  // namespace jw::host
