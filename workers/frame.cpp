/*
 * Moves tagged, length-prefixed messages over a socket, or through memory buffers in the same
 * layout. WriteFrame hands header and payload to SendAll as two pieces, and ReadFrame takes the
 * fixed header first, because only that tells how long the payload is. AppendFrame and PeekFrame
 * do the same work without touching a socket. After a false result part of a frame may already
 * have passed, so the stream no longer stands at a frame's start.
 */
#include "workers/frame.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jw::workers {
namespace {

// Sends what is left of `parts`, the descriptor with the first byte that goes out.
bool SendAll(int socket, iovec* parts, std::size_t count, int descriptor) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  while (count > 0) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    if (descriptor >= 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    }
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      // An interrupted call has sent nothing, so the same message is built again, descriptor
      // included.
      if (errno == EINTR) continue;
      return false;
    }
    // The descriptor went with the bytes just sent; attaching it again would give the receiver a
    // duplicate.
    descriptor = -1;
    auto left = static_cast<std::size_t>(sent);
    // Drops the pieces that went out whole, then trims the one cut short. With a 9-byte header, a
    // 100-byte payload and 50 bytes sent, `left` falls to 41 and the payload goes on from offset
    // 41 with 59 bytes to go.
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return true;
}

// Reads exactly `n` bytes; a descriptor that comes with them lands in `descriptor`.
bool ReceiveAll(int socket, char* p, std::size_t n, int* descriptor) {
  while (n > 0) {
    iovec data{p, n};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor != nullptr) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
    }
    // Close-on-exec is set as the descriptor arrives, leaving no moment in which another thread's
    // fork and exec could inherit it.
    const ssize_t got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the other end has closed, which is a failure here because bytes are still owed.
    if (got <= 0) return false;
    if (descriptor != nullptr)
      for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h))
        if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS)
          std::memcpy(descriptor, CMSG_DATA(h), sizeof *descriptor);
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool WriteFrame(int socket, char tag, std::string_view payload, int descriptor) {
  char header[kFrameHeaderSize];
  header[0] = tag;
  const std::uint64_t size = payload.size();
  std::memcpy(header + 1, &size, sizeof size);
  // One message for header and payload: the reader is woken once for a small frame.
  iovec parts[2] = {{header, sizeof header}, {const_cast<char*>(payload.data()), payload.size()}};
  return SendAll(socket, parts, payload.empty() ? 1 : 2, descriptor);
}

void AppendFrame(std::string& out, char tag, std::string_view payload) {
  out += tag;
  const std::uint64_t size = payload.size();
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out += payload;
}

// A descriptor arrives with the header, so `frame` may hold one even when the result is false; it
// is still the caller's to close.
bool ReadFrame(int socket, Frame& frame) {
  char header[kFrameHeaderSize];
  frame.descriptor = -1;
  if (!ReceiveAll(socket, header, sizeof header, &frame.descriptor)) return false;
  const FrameHeader parsed = ParseFrameHeader(header);
  frame.tag = parsed.tag;
  frame.payload.resize(parsed.size);
  // No descriptor is looked for here, as the sender attaches it to the header's first byte. An
  // empty payload returns true without reading.
  return ReceiveAll(socket, frame.payload.data(), parsed.size, nullptr);
}

FrameHeader ParseFrameHeader(const char (&header)[kFrameHeaderSize]) {
  FrameHeader parsed;
  parsed.tag = header[0];
  std::memcpy(&parsed.size, header + 1, sizeof parsed.size);
  return parsed;
}

// Nothing returned with `garbled` false means more bytes are needed. The payload view lasts only
// as long as the buffer behind `bytes`.
std::optional<FrameView> PeekFrame(std::string_view bytes, std::uint64_t maxPayload,
                                   bool& garbled) {
  garbled = false;
  if (bytes.size() < kFrameHeaderSize) return std::nullopt;
  char header[kFrameHeaderSize];
  std::memcpy(header, bytes.data(), sizeof header);
  const FrameHeader parsed = ParseFrameHeader(header);
  // Tested before completeness, or the reader would go on gathering bytes for a length it will not
  // accept.
  if (parsed.size > maxPayload) {
    garbled = true;
    return std::nullopt;
  }
  // Subtracting from the buffered size, known to be at least a header, avoids the overflow that
  // adding to a huge length could cause.
  if (bytes.size() - kFrameHeaderSize < parsed.size) return std::nullopt;
  return FrameView{parsed.tag, bytes.substr(kFrameHeaderSize, parsed.size),
                   kFrameHeaderSize + parsed.size};
}

}  // namespace jw::workers
