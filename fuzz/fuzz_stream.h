// A host stream over the fuzzer's input, for targets that drive the filter without the host
// library.
#pragma once

#include <jwfilter/host_abi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jw::fuzz {

struct FuzzStream {
  HostIoRoutines io;  // first, so the routines find the stream from their block's address
  HostStream handle;
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t position = 0;

  FuzzStream(const std::uint8_t* d, std::size_t n) : io{}, handle{}, data(d), size(n) {
    io.Read = &Read;
    io.Seek = &Seek;
    io.Tell = &Tell;
    handle.io = &io;
  }

  static FuzzStream& Of(HostIoRoutines* io) { return *reinterpret_cast<FuzzStream*>(io); }

  static int32_t Read(HostIoRoutines* io, void* dst, uint32_t want, uint32_t* delivered) {
    FuzzStream& s = Of(io);
    std::size_t n = 0;
    if (s.position < s.size) n = s.size - static_cast<std::size_t>(s.position);
    if (n > want) n = want;
    if (n) std::memcpy(dst, s.data + s.position, n);
    s.position += n;
    *delivered = static_cast<uint32_t>(n);
    return 0;
  }
  static int32_t Seek(HostIoRoutines* io, int32_t origin, int32_t offset) {
    FuzzStream& s = Of(io);
    const std::int64_t base = origin == JW_SEEK_FROM_END ? static_cast<std::int64_t>(s.size) : 0;
    const std::int64_t target = base + offset;
    if (target < 0) return 1;
    s.position = static_cast<std::uint64_t>(target);
    return 0;
  }
  static int32_t Tell(HostIoRoutines* io, uint32_t* position) {
    *position = static_cast<uint32_t>(Of(io).position);
    return 0;
  }
};

}  // namespace jw::fuzz
