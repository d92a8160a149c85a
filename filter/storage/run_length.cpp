// Run-length decoding of a block's data: literal bytes, EE 00 for a literal EE, and runs
// EE <count> <byte> with the count in LEB128 form.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filter/storage/block_io.h"
#include "filter/storage/work_budget.h"

namespace jw {
namespace {

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
// A few bytes may legitimately describe billions of decoded bytes; fuzzing caps runs and blocks
// so that such inputs stay fast and real hangs stand out.
constexpr std::int64_t kMaxRunCount = 1 << 20;
constexpr std::int32_t kMaxFuzzBlockRemaining = 1 << 22;
#else
constexpr std::int64_t kMaxRunCount = INT32_MAX;
#endif

// Reads a run's count after its first count byte. A count that the data cuts off, or one that
// does not fit 31 bits, cannot be decoded: -1 then, and the caller ends the block.
std::int64_t ReadRunCount(FileWindow& w, int x) {
  std::uint64_t count = 0;
  unsigned shift = 0;
  while (x & 0x80) {
    if (x < 0) return -1;
    const std::uint64_t group = static_cast<std::uint64_t>(x & 0x7F);
    if (group != 0) {
      if (shift >= 31) return -1;
      count |= group << shift;
    }
    shift += 7;
    x = FileGetByte(w);
  }
  if (x != 0) {
    if (shift >= 31) return -1;
    count |= static_cast<std::uint64_t>(x) << shift;
  }
  if (count > static_cast<std::uint64_t>(kMaxRunCount)) return -1;
  return static_cast<std::int64_t>(count);
}

enum class Item { kLiteral, kRun, kBroken };

// Reads one encoded item. A literal leaves its byte in `literal`; a run sets the reader's
// repeatCount and repeatByte.
Item ReadItem(FileWindow& w, BlockReader& r, std::uint8_t& literal) {
  const int b = FileGetByte(w);
  if ((b & 0xFF) != kRunEscape) {
    literal = static_cast<std::uint8_t>(b & 0xFF);
    return Item::kLiteral;
  }
  const int x = FileGetByte(w);
  if (x == 0) {
    literal = kRunEscape;
    return Item::kLiteral;
  }
  const std::int64_t count = ReadRunCount(w, x);
  if (count < 0) return Item::kBroken;
  r.repeatCount = static_cast<std::int32_t>(count);
  r.repeatByte = static_cast<std::uint8_t>(FileGetByte(w) & 0xFF);
  return Item::kRun;
}

void EndBlock(BlockReader& r) {
  r.remaining = 0;
  r.repeatCount = 0;
}

}  // namespace

std::int16_t DecodeBlockBytes(FileWindow& w, BlockReader& r) {
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  if (r.remaining > kMaxFuzzBlockRemaining) r.remaining = kMaxFuzzBlockRemaining;
#endif
  if (!SpendWork(w, r.capacity)) EndBlock(r);
  std::int32_t n = 0;
  const std::int32_t capacity = r.capacity;
  // Copies of the pending run, as many as the window and the block take.
  auto copyRun = [&] {
    const std::int32_t k = std::min({r.repeatCount, r.remaining, capacity - n});
    if (k <= 0) return;
    std::memset(r.window + n, r.repeatByte, static_cast<std::size_t>(k));
    n += k;
    r.remaining -= k;
    r.repeatCount -= k;
  };
  // Literal bytes that already sit in the file window, up to the next escape, in one copy.
  auto copyLiterals = [&] {
    FileBuffer& fb = w.buffer;
    const std::int32_t k0 =
        std::min({static_cast<std::int32_t>(fb.bytesLeft), r.remaining, capacity - n});
    if (k0 <= 0) return;
    const void* escape = std::memchr(fb.cursor, kRunEscape, static_cast<std::size_t>(k0));
    const std::int32_t k =
        escape ? static_cast<std::int32_t>(static_cast<const std::uint8_t*>(escape) - fb.cursor)
               : k0;
    std::memcpy(r.window + n, fb.cursor, static_cast<std::size_t>(k));
    fb.cursor += k;
    fb.bytesLeft = static_cast<std::int16_t>(fb.bytesLeft - k);
    n += k;
    r.remaining -= k;
  };
  copyRun();
  while (r.remaining > 0 && n < capacity) {
    copyLiterals();
    if (r.remaining <= 0 || n >= capacity) break;
    std::uint8_t literal = 0;
    switch (ReadItem(w, r, literal)) {
      case Item::kLiteral:
        r.window[n++] = literal;
        --r.remaining;
        break;
      case Item::kRun:
        copyRun();
        break;
      case Item::kBroken:
        EndBlock(r);
        break;
    }
  }
  r.filePosition = CurrentFilePosition(w);
  return static_cast<std::int16_t>(n);
}

std::int32_t SkipDecoded(FileWindow& w, std::int32_t count, BlockReader& r) {
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  if (r.remaining > kMaxFuzzBlockRemaining) r.remaining = kMaxFuzzBlockRemaining;
#endif
  if (!(count < r.remaining)) return -1;
  // Nothing to skip; a negative count must not be taken from a pending run, which would make
  // the block longer than its length.
  if (count <= 0) return 0;
  if (!SpendWork(w, count)) {
    EndBlock(r);
    return 0;
  }
  std::int32_t k = 0;
  auto skipRun = [&] {
    const std::int32_t take = std::min(r.repeatCount, std::min(count - k, r.remaining));
    r.remaining -= take;
    r.repeatCount -= take;
    k += take;
  };
  skipRun();
  while (k < count && r.remaining > 0) {
    std::uint8_t literal = 0;
    switch (ReadItem(w, r, literal)) {
      case Item::kLiteral:
        --r.remaining;
        ++k;
        break;
      case Item::kRun:
        skipRun();
        break;
      case Item::kBroken:
        EndBlock(r);
        break;
    }
  }
  return 0;
}

}  // namespace jw
