// What the open learns about a document: stream ids, chain start, page geometry and the table
// that leads to paragraph formats without walking the chain.
#pragma once

#include <cstdint>

namespace jw {

// Fixed positions of the document header.
inline constexpr std::int32_t kHeaderVersionOffset = 8;
inline constexpr std::int32_t kHeaderZeroBytesOffset = 9;  // three bytes that must be 0
inline constexpr std::int32_t kHeaderStreamIdOffset = 18;
inline constexpr std::uint8_t kMaxDocumentVersion = 8;
inline constexpr std::int32_t kVersion0ChainStart = 173;
inline constexpr std::int32_t kFontFieldsOffset = 294;          // versions 1 to 7
inline constexpr std::int32_t kFontFieldsOffsetVersion8 = 298;  // version 8
inline constexpr std::int32_t kExtraAreaVersion1Size = 64;
inline constexpr std::int32_t kExtraAreaLengthOffset = 38;          // versions 2 to 6
inline constexpr std::int32_t kExtraAreaLengthOffsetVersion7 = 52;  // versions 7 and 8
inline constexpr std::int32_t kExtraAreaAfterLength = 24;

// Decoded offset in the header table (block 1 of the header table stream) of the stream ids,
// which follow the page geometry at its start: an id not read, then formatStreamId, textStreamId.
inline constexpr std::int32_t kTableStreamIdsOffset = 50;
inline constexpr std::int32_t kTableTextStreamIdOffset = kTableStreamIdsOffset + 8;

inline constexpr int kFormatOffsetEntries = 128;
inline constexpr std::uint16_t kNoFormatOffset = 0xFFFF;

struct DocumentFields {
  std::uint8_t documentVersion;
  std::int32_t chainStart;
  std::uint32_t headerStreamId;
  std::uint32_t formatStreamId;
  std::uint32_t textStreamId;
  std::int16_t pageWidth;
  std::int16_t leftMargin;
  std::int16_t rightEdge;  // pageWidth minus the right margin
  std::uint16_t defaultTabInterval;
  std::int32_t formatBase;  // block after format block 1; formatOffsets count from here
  std::uint16_t formatOffsets[kFormatOffsetEntries];
  std::int32_t formatFallback;  // where formats without an entry are searched from
};

struct FontTableFields {
  std::uint32_t fontStreamId;
  std::uint16_t fontCount;
};

}  // namespace jw
