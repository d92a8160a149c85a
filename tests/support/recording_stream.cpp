/*
 * Puts fault injection and a call log around the in-memory stream. Each override raises its
 * counter first, so numbering starts at 1 and a fault number of 0 matches no call. It then either
 * fakes the result or asks the base class, and logs what the filter was told. Neither ClearCalls
 * nor SetFaults resets the counters, so fault numbers count from the stream's construction.
 */
#include "tests/support/recording_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace jw::test {

std::string ToString(const StreamCall& call) {
  switch (call.kind) {
    case StreamCall::Kind::kRead:
      return fmt::format("Read(at {}, want {}) -> {}, status {}", call.position, call.want,
                         call.delivered, call.status);
    case StreamCall::Kind::kSeek:
      return fmt::format("Seek({}, {}) -> status {}", call.origin, call.offset, call.status);
    case StreamCall::Kind::kTell:
      return fmt::format("Tell() -> {}, status {}", call.position, call.status);
  }
  return "?";
}

std::size_t RecordingStream::CountOf(StreamCall::Kind kind) const {
  return static_cast<std::size_t>(std::count_if(
      calls_.begin(), calls_.end(), [kind](const StreamCall& c) { return c.kind == kind; }));
}

std::int32_t RecordingStream::Read(void* dst, std::uint32_t want, std::uint32_t* delivered) {
  ++reads_;
  // Taken before the read moves the position, and capped to fit the 32-bit log field.
  const auto at = static_cast<std::uint32_t>(std::min<std::uint64_t>(position(), 0xFFFFFFFFu));
  // failReadsFrom needs its own zero test, since every read number is >= 0.
  const bool fail = reads_ == faults_.failReadNumber ||
                    (faults_.failReadsFrom != 0 && reads_ >= faults_.failReadsFrom);
  if (fail) {
    // Capped by want so the copy cannot overrun dst: want 8 with failedReadDelivers 20 claims 8.
    // If 3 bytes remain, 3 are copied and 8 still reported.
    const std::uint32_t claimed = std::min(want, faults_.failedReadDelivers);
    // The bytes are there for a filter that wrongly trusts the count; the position stays.
    const std::uint64_t available = position() < bytes().size() ? bytes().size() - position() : 0;
    const auto copied = static_cast<std::uint32_t>(std::min<std::uint64_t>(claimed, available));
    if (copied > 0 && dst != nullptr) std::memcpy(dst, bytes().data() + position(), copied);
    *delivered = claimed;
    calls_.push_back(StreamCall::ReadCall(at, want, claimed, faults_.failStatus));
    return faults_.failStatus;
  }
  const std::int32_t status =
      host::MemoryStream::Read(dst, std::min(want, faults_.maxBytesPerRead), delivered);
  // Logs the filter's own want, not the reduced one.
  calls_.push_back(StreamCall::ReadCall(at, want, *delivered, status));
  return status;
}

std::int32_t RecordingStream::Seek(std::int32_t origin, std::int32_t offset) {
  ++seeks_;
  const bool fail = faults_.failSeeks || seeks_ == faults_.failSeekNumber;
  const std::int32_t status =
      fail ? faults_.failStatus : host::PositionedStream::Seek(origin, offset);
  calls_.push_back(StreamCall::SeekCall(origin, offset, status));
  return status;
}

std::int32_t RecordingStream::Tell(std::uint32_t* position) {
  ++tells_;
  std::int32_t status = 0;
  // A failure takes precedence over tellAnswer.
  if (faults_.failTell || tells_ == faults_.failTellNumber) {
    status = faults_.failStatus;
    *position = 0;
  } else if (faults_.tellAnswer) {
    *position = *faults_.tellAnswer;
  } else {
    status = host::PositionedStream::Tell(position);
  }
  calls_.push_back(StreamCall::TellCall(*position, status));
  return status;
}

}  // namespace jw::test
