// Sixteen bytes compared at once, in one vector register where the machine has them (SSE2 on
// x86-64): how the long text of a package is searched for the few bytes that need work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jw::convert {

using ByteBlock = unsigned char __attribute__((vector_size(16)));
// Each byte all ones where a comparison holds, else zero.
using ByteMask = signed char __attribute__((vector_size(16)));
inline constexpr std::size_t kByteBlockSize = sizeof(ByteBlock);

// The kByteBlockSize bytes from `bytes`, which need no alignment.
inline ByteBlock LoadBlock(const char* bytes) {
  ByteBlock block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

inline ByteMask Equal(ByteBlock block, char byte) {
  return block == static_cast<unsigned char>(byte);
}

// Each byte below `bound`, as unsigned bytes.
inline ByteMask Below(ByteBlock block, unsigned char bound) { return block < bound; }

inline bool Any(ByteMask mask) {
  std::uint64_t halves[2];
  static_assert(sizeof mask == sizeof halves);
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace jw::convert
