// The frames a front end and its workers exchange over their socket: a tag byte, a 64-bit length
// in the machine's own byte order (both ends are built together) and that many bytes. A frame
// may carry one file descriptor along, for a worker to write a document's output to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jw::workers {

constexpr std::size_t kFrameHeaderSize = 1 + sizeof(std::uint64_t);

struct Frame {
  char tag = 0;
  std::string payload;
  int descriptor = -1;  // passed along with the frame, the receiver's to close; -1 for none
};

// Blocking. Writes the whole frame, going on after a signal; false when the other end has gone
// (never SIGPIPE). `descriptor` (-1: none) is passed with the frame's first byte.
bool WriteFrame(int socket, char tag, std::string_view payload = {}, int descriptor = -1);

// Appends the frame's bytes to `out`, for several frames without a descriptor to go in one write.
void AppendFrame(std::string& out, char tag, std::string_view payload);

// Blocking. Reads one whole frame, going on after a signal; false when the other end has gone or
// the frame is cut short.
bool ReadFrame(int socket, Frame& frame);

struct FrameHeader {
  char tag = 0;
  std::uint64_t size = 0;  // of the payload
};
FrameHeader ParseFrameHeader(const char (&header)[kFrameHeaderSize]);

// For a reader that gathers bytes as they come (polling several workers): the frame at the start
// of `bytes`, its payload still in `bytes`, or nothing while it is incomplete. A length beyond
// `maxPayload` sets `garbled`: such a frame is never awaited.
struct FrameView {
  char tag = 0;
  std::string_view payload;
  std::size_t size = 0;  // bytes of `bytes` the whole frame takes
};
std::optional<FrameView> PeekFrame(std::string_view bytes, std::uint64_t maxPayload, bool& garbled);

}  // namespace jw::workers
