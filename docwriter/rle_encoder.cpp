/*
 * Turns block data into run-length items and the items into bytes. ChooseItems splits the data
 * into stretches of one repeated byte and makes each stretch either runs or single literals.
 * EncodeItems then writes the items in order, using AppendLeb128 for run counts, while DecodedSize
 * adds up what the same items expand to.
 */
#include "docwriter/rle_encoder.h"

#include <algorithm>

namespace jw::docwriter {

// The loop body runs before its test, so a value of 0 still gives one byte. With minBytes 2, the
// value 5 becomes 85 00: the high bit on 85 announces the padding group.
void AppendLeb128(Bytes& out, uint64_t value, uint32_t minBytes) {
  uint32_t written = 0;
  do {
    auto group = static_cast<uint8_t>(value & 0x7Fu);
    value >>= 7;
    ++written;
    if (value != 0 || written < minBytes) group = static_cast<uint8_t>(group | 0x80u);
    out.push_back(group);
  } while (value != 0 || written < minBytes);
}

std::vector<RleItem> ChooseItems(std::span<const uint8_t> data, const RleOptions& options) {
  std::vector<RleItem> items;
  size_t i = 0;
  while (i < data.size()) {
    size_t end = i + 1;
    while (end < data.size() && data[end] == data[i]) ++end;
    uint64_t length = end - i;
    if (length >= std::max<uint64_t>(options.minRunLength, 1)) {
      uint64_t left = length;
      while (left > 0) {
        // With a limit of 4, a stretch of 10 gives runs of 4, 4 and 2; the last piece stays a run
        // even when it is shorter than minRunLength.
        uint64_t piece = options.maxRunLength == 0 ? left : std::min(left, options.maxRunLength);
        items.push_back(RleItem::Run(piece, data[i], options.minCountBytes));
        left -= piece;
      }
    } else {
      for (size_t k = i; k < end; ++k) items.push_back(RleItem::Literal(data[k]));
    }
    i = end;
  }
  return items;
}

Bytes EncodeItems(std::span<const RleItem> items) {
  Bytes out;
  for (const RleItem& item : items) {
    switch (item.kind) {
      case RleItem::Kind::kLiteral:
        out.push_back(item.byte);
        if (item.byte == kRunEscape) out.push_back(0x00);
        break;
      case RleItem::Kind::kRun:
        out.push_back(kRunEscape);
        // A zero count must not start with the byte 00, which would read as a literal EE.
        AppendLeb128(out, item.count,
                     item.count == 0 ? std::max(item.countBytes, 2u) : item.countBytes);
        out.push_back(item.byte);
        break;
      case RleItem::Kind::kRaw:
        out.insert(out.end(), item.raw.begin(), item.raw.end());
        break;
    }
  }
  return out;
}

uint64_t DecodedSize(std::span<const RleItem> items) {
  uint64_t size = 0;
  for (const RleItem& item : items) {
    if (item.kind == RleItem::Kind::kLiteral) size += 1;
    if (item.kind == RleItem::Kind::kRun) size += item.count;
  }
  return size;
}

}  // namespace jw::docwriter
