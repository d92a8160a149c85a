// Run-length coding of block data.
//
// An encoded block is a sequence of items: a plain byte stands for itself; EE 00 stands for one
// byte EE; EE <count> B stands for `count` copies of B, the count being an unsigned LEB128 number
// whose first byte is never 00. Encode() picks items for given data; EncodeItems() writes items
// exactly as listed, so tests can build codings that Encode() would never choose.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "docwriter/byte_order.h"

namespace jw::docwriter {

inline constexpr uint8_t kRunEscape = 0xEE;

struct RleOptions {
  // A minRunLength that no data reaches: every byte is written as a literal.
  static constexpr uint32_t kNoRuns = UINT32_MAX;

  // Repetitions shorter than this are written as literals. A run item costs at least three bytes,
  // so four is the shortest run that saves space.
  uint32_t minRunLength = 4;
  // Runs longer than this are split into several run items (0: never split).
  uint64_t maxRunLength = 0;
  // Counts are padded to at least this many LEB128 bytes (redundant high groups of zero), which
  // exercises the multi-byte count path with short runs.
  uint32_t minCountBytes = 1;
};

struct RleItem {
  enum class Kind : uint8_t {
    kLiteral,  // one decoded byte; EE is escaped as EE 00
    kRun,      // count copies of `byte`; the count may be 0 or wider than 32 bits
    kRaw,      // `raw` bytes copied verbatim: malformed or truncated items
  };
  Kind kind = Kind::kLiteral;
  uint8_t byte = 0;
  uint64_t count = 0;
  uint32_t countBytes = 1;  // minimum LEB128 width of a run's count
  Bytes raw;

  static RleItem Literal(uint8_t b) { return {Kind::kLiteral, b, 1, 1, {}}; }
  static RleItem Run(uint64_t count, uint8_t b, uint32_t countBytes = 1) {
    return {Kind::kRun, b, count, countBytes, {}};
  }
  static RleItem RawBytes(Bytes bytes) { return {Kind::kRaw, 0, 0, 1, std::move(bytes)}; }
};

// Appends `value` as unsigned LEB128, padded with continuation groups to `minBytes` bytes.
void AppendLeb128(Bytes& out, uint64_t value, uint32_t minBytes = 1);

// The items Encode() would write for `data`.
std::vector<RleItem> ChooseItems(std::span<const uint8_t> data, const RleOptions& options = {});

Bytes EncodeItems(std::span<const RleItem> items);

// Number of bytes the items decode to; raw items count as nothing, since their meaning is
// whatever the reader makes of them.
uint64_t DecodedSize(std::span<const RleItem> items);

inline Bytes Encode(std::span<const uint8_t> data, const RleOptions& options = {}) {
  return EncodeItems(ChooseItems(data, options));
}

}  // namespace jw::docwriter
