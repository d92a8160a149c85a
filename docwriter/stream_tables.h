// The decoded contents of the small fixed-layout blocks: the header table (page geometry and
// stream ids), the font table, the paragraph format records and the text header with its two
// block index tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docwriter/byte_order.h"

namespace jw::docwriter {

// Header table.
inline constexpr size_t kPageWidthOffset = 0;
inline constexpr size_t kDefaultTabIntervalOffset = 4;
inline constexpr size_t kLeftMarginOffset = 8;
inline constexpr size_t kRightMarginOffset = 12;
inline constexpr size_t kFormatStreamIdOffset = 54;
inline constexpr size_t kTextStreamIdOffset = 58;
inline constexpr size_t kHeaderTableSize = 62;

// Geometry in twips; tab positions and indents use the same unit.
struct PageGeometry {
  uint16_t pageWidth = 12240;  // 8.5 in
  uint16_t defaultTabInterval = 720;
  int16_t leftMargin = 1440;
  uint16_t rightMargin = 1440;
};

Bytes EncodeHeaderTable(const PageGeometry& page, uint32_t formatStreamId, uint32_t textStreamId);

// Font table: one 40-byte entry per font.
inline constexpr size_t kFontCodeOffset = 4;
inline constexpr size_t kFontNameOffset = 9;
inline constexpr size_t kFontNameField = 31;  // the reader reports the first 30 bytes
inline constexpr size_t kFontEntrySize = 40;

struct Font {
  uint8_t code = 0;
  std::string name;  // longer names are cut to the field
};

Bytes EncodeFontTable(const std::vector<Font>& fonts);

// Paragraph formats. Alignment and tab type are the 2-bit codes of the file.
enum class Alignment : uint8_t { kLeft = 0, kCentre = 1, kRight = 2, kJustified = 3 };
enum class TabType : uint8_t { kLeft = 0, kCentre = 1, kRight = 2, kDecimal = 3 };
enum class TabLeader : uint8_t { kNone = 0, kDots = 1, kUnderline = 2 };

inline constexpr uint16_t kMaxTabPosition = 32760;
inline constexpr size_t kMaxTabWords = 32;

// Position is rounded down to a multiple of 8 and limited to kMaxTabPosition.
uint16_t TabWord(TabType type, TabLeader leader, uint16_t position);

// Format record offsets, for versions 0 to 6; versions 7 and 8 put a word in front of all of them.
inline constexpr size_t kAlignmentOffset = 0;
inline constexpr size_t kLeftIndentOffset = 2;
inline constexpr size_t kFirstLineOffset = 4;
inline constexpr size_t kRightIndentOffset = 6;
inline constexpr size_t kSpaceBeforeOffset = 8;
inline constexpr size_t kSpaceAfterOffset = 9;
inline constexpr size_t kLineSpacingOffset = 10;
inline constexpr size_t kTabCountOffset = 11;
inline constexpr size_t kTabWordsOffset = 12;
inline constexpr uint8_t kFirstVersionWithLeadingWord = 7;

struct ParagraphFormat {
  Alignment alignment = Alignment::kLeft;
  int16_t leftIndent = 0;
  int16_t firstLineOffset = 0;  // first line's indent relative to leftIndent
  int16_t rightIndent = 0;
  uint8_t spaceBefore = 0;  // units of 60 twips
  uint8_t spaceAfter = 0;   // units of 60 twips
  uint8_t lineSpacing = 2;  // units of 120 twips
  std::vector<uint16_t> tabWords;
  std::optional<uint8_t> tabCountByte;  // written instead of tabWords.size()

  ParagraphFormat& AddTab(TabType type, uint16_t position, TabLeader leader = TabLeader::kNone) {
    tabWords.push_back(TabWord(type, leader, position));
    return *this;
  }
  bool operator==(const ParagraphFormat&) const = default;
};

Bytes EncodeParagraphFormat(const ParagraphFormat& format, uint8_t version);

// Text header: where the two index tables lie and how many entries each has.
inline constexpr size_t kTextIndexOffsetField = 2;
inline constexpr size_t kTextBlockCountField = 4;
inline constexpr size_t kRecordIndexOffsetField = 6;
inline constexpr size_t kRecordBlockCountField = 8;
inline constexpr size_t kTextHeaderFixedSize = 10;
inline constexpr size_t kIndexEntrySize = 10;
inline constexpr size_t kIndexBlockNumberField = 0;
inline constexpr size_t kIndexRecordCountField = 4;

struct IndexEntry {
  uint16_t blockNumber = 0;
  uint16_t recordCount = 0;  // record blocks only
};

struct TextHeader {
  std::vector<IndexEntry> textBlocks;
  std::vector<IndexEntry> recordBlocks;
  // Written instead of the computed values.
  std::optional<uint16_t> textIndexOffset;
  std::optional<uint16_t> textBlockCount;
  std::optional<uint16_t> recordIndexOffset;
  std::optional<uint16_t> recordBlockCount;
};

// The tables follow the fixed fields, the text block table first.
Bytes EncodeTextHeader(const TextHeader& header);

}  // namespace jw::docwriter
