// A memory stream for tests that records every call the filter makes on it and can misbehave in
// the ways a real host stream may: short reads, failing reads, failing seeks and a Tell that
// answers the all-bits-set position. Test-only, so it is not part of the installed host library.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_stream.h"

namespace jw::test {

struct StreamCall {
  enum class Kind { kRead, kSeek, kTell };
  Kind kind = Kind::kRead;
  // Read: position before the call; Tell: the position answered.
  std::uint32_t position = 0;
  std::uint32_t want = 0;       // Read
  std::uint32_t delivered = 0;  // Read: the count written back, also on failure
  std::int32_t origin = 0;      // Seek
  std::int32_t offset = 0;      // Seek
  std::int32_t status = 0;

  bool operator==(const StreamCall&) const = default;

  static StreamCall ReadCall(std::uint32_t position, std::uint32_t want, std::uint32_t delivered,
                             std::int32_t status = 0) {
    return {Kind::kRead, position, want, delivered, 0, 0, status};
  }
  static StreamCall SeekCall(std::int32_t origin, std::int32_t offset, std::int32_t status = 0) {
    return {Kind::kSeek, 0, 0, 0, origin, offset, status};
  }
  static StreamCall TellCall(std::uint32_t answer, std::int32_t status = 0) {
    return {Kind::kTell, answer, 0, 0, 0, 0, status};
  }
};

std::string ToString(const StreamCall& call);  // "Read(at 512, want 512) -> 1, status 0"

struct StreamFaults {
  // Each Read delivers at most this many bytes (1: the filter gets one byte per Read).
  std::uint32_t maxBytesPerRead = std::numeric_limits<std::uint32_t>::max();
  // The Read with this 1-based number fails with `failStatus` (0: none does).
  std::uint32_t failReadNumber = 0;
  // Every Read from this 1-based number on fails (0: none does).
  std::uint32_t failReadsFrom = 0;
  // A failed Read writes this count back and copies that many bytes, so a filter that believes
  // the count rather than the status is caught.
  std::uint32_t failedReadDelivers = 0;
  std::int32_t failStatus = 5;
  // Every Seek fails with `failStatus` and leaves the position unchanged.
  bool failSeeks = false;
  // The Seek with this 1-based number fails so (0: none does).
  std::uint32_t failSeekNumber = 0;
  // Tell succeeds with this answer instead of the position (e.g. 0xFFFFFFFF).
  std::optional<std::uint32_t> tellAnswer;
  // Tell fails with `failStatus`.
  bool failTell = false;
  // The Tell with this 1-based number fails so (0: none does).
  std::uint32_t failTellNumber = 0;
};

class RecordingStream : public host::MemoryStream {
 public:
  explicit RecordingStream(std::span<const std::uint8_t> bytes, StreamFaults faults = {})
      : host::MemoryStream(bytes), faults_(faults) {}

  const std::vector<StreamCall>& calls() const noexcept { return calls_; }
  void ClearCalls() { calls_.clear(); }
  std::size_t CountOf(StreamCall::Kind kind) const;
  void SetFaults(const StreamFaults& faults) { faults_ = faults; }
  std::uint32_t readsSoFar() const noexcept { return reads_; }

 protected:
  std::int32_t Read(void* dst, std::uint32_t want, std::uint32_t* delivered) override;
  std::int32_t Seek(std::int32_t origin, std::int32_t offset) override;
  std::int32_t Tell(std::uint32_t* position) override;

 private:
  StreamFaults faults_;
  std::vector<StreamCall> calls_;
  std::uint32_t reads_ = 0;
  std::uint32_t seeks_ = 0;
  std::uint32_t tells_ = 0;
};

}  // namespace jw::test
