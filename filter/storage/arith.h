// The format's arithmetic: 32-bit file positions and offsets that wrap, compared as signed.
// Written through unsigned types so that wrap-around is defined behaviour.
#pragma once

#include <cstdint>

namespace jw {

inline std::int32_t Wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}
inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int16_t Low16Signed(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

// Walks along a block chain must end even when next-block positions form a loop. The walk is
// a function of the position alone, so revisiting a position means it would go round for ever;
// Brent's method notices that within a small multiple of the loop's length, with no memory.
class LoopGuard {
 public:
  explicit LoopGuard(std::int32_t start) : saved_(start) {}
  // True when `position` closes a loop.
  bool Revisits(std::int32_t position) {
    if (position == saved_) return true;
    if (++steps_ == power_) {
      saved_ = position;
      power_ <<= 1;
      steps_ = 0;
    }
    return false;
  }

 private:
  std::int32_t saved_;
  std::uint64_t power_ = 1;
  std::uint64_t steps_ = 0;
};

}  // namespace jw
