// The fixed header at the start of a document, up to the position where the block chain starts.
//
// Layout versions 0 to 8 share the version byte and the header stream id; versions 1 to 8 add the
// font fields and, when their flag says so, an extra area whose length depends on the version.
// In versions 2 to 8 the reader finds the chain behind the extra area by scanning for the block
// magic, so arbitrary bytes may lie between the area and the first block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "docwriter/byte_order.h"

namespace jw::docwriter {

inline constexpr uint8_t kMaxVersion = 8;

inline constexpr size_t kVersionOffset = 8;
inline constexpr size_t kReservedOffset = 9;  // three bytes that must be zero
inline constexpr size_t kHeaderStreamIdOffset = 18;
inline constexpr size_t kVersion0ChainStart = 173;
inline constexpr size_t kFontFieldsOffset = 294;
inline constexpr size_t kFontFieldsOffsetVersion8 = 298;

// Offsets within the font fields.
inline constexpr size_t kFontStreamIdField = 0;
inline constexpr size_t kFontCountField = 4;
inline constexpr size_t kFontUnusedWordField = 6;
inline constexpr size_t kInitialFontField = 8;
inline constexpr size_t kExtraAreaFlagField = 9;
inline constexpr size_t kFontFieldsSize = 11;

// Extra area: version 1 has a fixed 64 bytes; later versions have a filler, a signed length L
// and L + 24 further bytes before the bytes that are scanned.
inline constexpr size_t kExtraAreaSizeVersion1 = 64;
inline constexpr size_t kExtraFillerVersions2To6 = 38;
inline constexpr size_t kExtraFillerVersions7And8 = 52;
inline constexpr int32_t kExtraLengthBias = 24;

struct DocumentHeader {
  uint8_t version = 3;
  std::array<uint8_t, 3> reserved = {0, 0, 0};
  uint32_t headerStreamId = 0;
  // Versions 1 to 8 only.
  uint32_t fontStreamId = 0;
  uint16_t fontCount = 0;
  uint8_t initialFontId = 0;
  uint16_t extraAreaFlag = 0;
  int16_t extraLength = 0;  // L, versions 2 to 8 with the flag set
  Bytes junkBeforeChain;    // bytes the scan passes over, versions 2 to 8 with the flag set
};

// Position of the font fields for `version` (versions 1 to 8).
size_t FontFieldsOffset(uint8_t version);

// The header bytes; the block chain starts directly after them.
Bytes EncodeDocumentHeader(const DocumentHeader& header);

}  // namespace jw::docwriter
