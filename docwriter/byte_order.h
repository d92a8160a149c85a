// Little-endian integer writing: every integer in a document is stored least significant byte
// first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jw::docwriter {

using Bytes = std::vector<uint8_t>;

inline void AppendU8(Bytes& out, uint8_t value) { out.push_back(value); }

inline void AppendU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFFu));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void AppendU32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>((value >> shift) & 0xFFu));
  }
}

// The put functions grow `out` when the field lies beyond its end, so fixed-layout records can be
// filled field by field in any order.
inline void PutU8(Bytes& out, size_t offset, uint8_t value) {
  if (out.size() < offset + 1) out.resize(offset + 1, 0);
  out[offset] = value;
}

inline void PutU16(Bytes& out, size_t offset, uint16_t value) {
  if (out.size() < offset + 2) out.resize(offset + 2, 0);
  out[offset] = static_cast<uint8_t>(value & 0xFFu);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(Bytes& out, size_t offset, uint32_t value) {
  if (out.size() < offset + 4) out.resize(offset + 4, 0);
  for (size_t i = 0; i < 4; ++i) {
    out[offset + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFFu);
  }
}

}  // namespace jw::docwriter
