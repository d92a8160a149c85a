/*
 * Builds the byte images of the fixed-layout blocks from their in-memory structs. The header, font
 * and text header tables are sized up front and filled with zeros, so bytes that no field covers
 * stay 0. Paragraph formats start from an empty buffer and carry tab stops already packed by
 * TabWord.
 */
#include "docwriter/stream_tables.h"

#include <algorithm>

namespace jw::docwriter {

Bytes EncodeHeaderTable(const PageGeometry& page, uint32_t formatStreamId, uint32_t textStreamId) {
  Bytes out(kHeaderTableSize, 0);
  PutU16(out, kPageWidthOffset, page.pageWidth);
  PutU16(out, kDefaultTabIntervalOffset, page.defaultTabInterval);
  // The cast keeps the bit pattern of a negative margin, so -1 is stored as FFFF.
  PutU16(out, kLeftMarginOffset, static_cast<uint16_t>(page.leftMargin));
  PutU16(out, kRightMarginOffset, page.rightMargin);
  PutU32(out, kFormatStreamIdOffset, formatStreamId);
  PutU32(out, kTextStreamIdOffset, textStreamId);
  return out;
}

Bytes EncodeFontTable(const std::vector<Font>& fonts) {
  Bytes out(fonts.size() * kFontEntrySize, 0);
  for (size_t i = 0; i < fonts.size(); ++i) {
    size_t entry = i * kFontEntrySize;
    out[entry + kFontCodeOffset] = fonts[i].code;
    // A shorter name is followed by the zeros already there; a name of 31 bytes or more fills the
    // field and leaves no terminating zero.
    size_t length = std::min(fonts[i].name.size(), kFontNameField);
    for (size_t k = 0; k < length; ++k) {
      out[entry + kFontNameOffset + k] = static_cast<uint8_t>(fonts[i].name[k]);
    }
  }
  return out;
}

uint16_t TabWord(TabType type, TabLeader leader, uint16_t position) {
  // The limit gives at most 32760 / 8 = 4095, which just fits the 12 bits above leader and type.
  // Position 1445 with a dotted leader and right alignment gives 180 units and the word 0B46.
  uint16_t units = static_cast<uint16_t>(std::min(position, kMaxTabPosition) / 8);
  return static_cast<uint16_t>((units << 4) | (static_cast<uint16_t>(leader) << 2) |
                               static_cast<uint16_t>(type));
}

Bytes EncodeParagraphFormat(const ParagraphFormat& format, uint8_t version) {
  Bytes out;
  // From version 7 every offset moves up by 2, so the tab words begin at 14 instead of 12.
  size_t base = version >= kFirstVersionWithLeadingWord ? 2 : 0;
  if (base != 0) PutU16(out, 0, 0);
  PutU16(out, base + kAlignmentOffset, static_cast<uint16_t>(format.alignment));
  PutU16(out, base + kLeftIndentOffset, static_cast<uint16_t>(format.leftIndent));
  PutU16(out, base + kFirstLineOffset, static_cast<uint16_t>(format.firstLineOffset));
  PutU16(out, base + kRightIndentOffset, static_cast<uint16_t>(format.rightIndent));
  PutU8(out, base + kSpaceBeforeOffset, format.spaceBefore);
  PutU8(out, base + kSpaceAfterOffset, format.spaceAfter);
  PutU8(out, base + kLineSpacingOffset, format.lineSpacing);
  // An override changes the count byte alone; the loop below still writes every tab word.
  PutU8(out, base + kTabCountOffset,
        format.tabCountByte.value_or(static_cast<uint8_t>(format.tabWords.size())));
  for (size_t i = 0; i < format.tabWords.size(); ++i) {
    PutU16(out, base + kTabWordsOffset + 2 * i, format.tabWords[i]);
  }
  return out;
}

Bytes EncodeTextHeader(const TextHeader& header) {
  size_t textIndex = kTextHeaderFixedSize;
  // Two text blocks and one record block put the tables at 10 and 30, 40 bytes in all.
  size_t recordIndex = textIndex + header.textBlocks.size() * kIndexEntrySize;
  Bytes out(recordIndex + header.recordBlocks.size() * kIndexEntrySize, 0);
  // The overrides alter just the stored fields: the entries are still placed at the computed
  // offsets.
  PutU16(out, kTextIndexOffsetField,
         header.textIndexOffset.value_or(static_cast<uint16_t>(textIndex)));
  PutU16(out, kTextBlockCountField,
         header.textBlockCount.value_or(static_cast<uint16_t>(header.textBlocks.size())));
  PutU16(out, kRecordIndexOffsetField,
         header.recordIndexOffset.value_or(static_cast<uint16_t>(recordIndex)));
  PutU16(out, kRecordBlockCountField,
         header.recordBlockCount.value_or(static_cast<uint16_t>(header.recordBlocks.size())));
  auto putEntries = [&out](size_t offset, const std::vector<IndexEntry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
      size_t entry = offset + i * kIndexEntrySize;
      PutU16(out, entry + kIndexBlockNumberField, entries[i].blockNumber);
      PutU16(out, entry + kIndexRecordCountField, entries[i].recordCount);
    }
  };
  putEntries(textIndex, header.textBlocks);
  putEntries(recordIndex, header.recordBlocks);
  return out;
}

}  // namespace jw::docwriter
