// Paragraph formats: one block of the format stream each, numbered by block number.
#include <jwfilter/host_abi.h>

#include "filter/storage/block_io.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

constexpr std::uint8_t kVersionWithLeadingWord = 7;
constexpr int kLeaderFullStop = 0x2E;
constexpr int kLeaderLowLine = 0x5F;

// Alignment codes and tab type codes of the file, in the host's terms.
constexpr std::uint8_t kCodeMapping[4] = {1, 3, 2, 4};

std::int32_t TabPosition(std::uint16_t word) {
  return static_cast<std::int32_t>((word >> 1) & 0x7FF8);
}

std::int32_t TabLeader(std::uint16_t word) {
  switch ((word >> 2) & 3) {
    case 1:
      return kLeaderFullStop;
    case 2:
      return kLeaderLowLine;
    default:
      return 0;
  }
}

std::int32_t FormatSearchStart(const DocumentFields& d, std::uint16_t number) {
  if (number < kFormatOffsetEntries && d.formatOffsets[number] != kNoFormatOffset)
    return Add32(d.formatBase, d.formatOffsets[number]);
  return d.formatFallback;
}

}  // namespace

std::int16_t LoadParagraphFormat(ReadingState& s) {
  const std::uint16_t number = s.position.formatNumber;
  const DocumentFields& d = s.document;
  FileWindow& w = s.file;
  BlockReader& r = s.formatReader;
  SetFilePosition(w, FormatSearchStart(d, number));
  if (FindBlock(w, s.blockHeader, d.formatStreamId, number, r) == -1) {
    SetDefaultFormat(s.format);
    s.position.formatNumber = 0;
    return 0;
  }
  ParagraphFormat& f = s.format;
  f.number = number;
  if (d.documentVersion >= kVersionWithLeadingWord) ReaderGetWord(w, r);
  f.alignment = kCodeMapping[ReaderGetWord(w, r) & 3];
  f.leftIndent = static_cast<std::int16_t>(ReaderGetWord(w, r));
  f.firstLineIndent =
      static_cast<std::int16_t>(static_cast<std::uint16_t>(f.leftIndent) + ReaderGetWord(w, r));
  f.rightIndent = static_cast<std::int16_t>(ReaderGetWord(w, r));
  // A spacing byte the block cannot deliver is kept as -1.
  f.spacing1 = static_cast<std::int16_t>(ReaderGetByte(w, r));
  f.spacing2 = static_cast<std::int16_t>(ReaderGetByte(w, r));
  f.lineSpacing = static_cast<std::int16_t>(ReaderGetByte(w, r));
  const std::uint8_t count = static_cast<std::uint8_t>(ReaderGetByte(w, r) & 0xFF);
  f.tabCount = count <= kMaxTabStops ? count : 0;
  for (int i = 0; i < f.tabCount; ++i) {
    const int lo = ReaderGetByte(w, r) & 0xFF;
    const int hi = ReaderGetByte(w, r) & 0xFF;
    f.tabs[i] = static_cast<std::uint16_t>(lo | (hi << 8));
  }
  return 1;
}

std::int32_t EmitTabStops(const ReadingState& s, const HostOutput& out) {
  OutProperty(out, JW_PROPERTY_TABS_BEGIN, 0, 0, 0);
  const ParagraphFormat& f = s.format;
  TabStopRecord rec{};
  rec.alignChar = '.';
  std::int32_t previous = -1;
  std::int32_t last = 0;
  for (int i = 0; i < f.tabCount; ++i) {
    const std::uint16_t word = f.tabs[i];
    const std::int32_t position = TabPosition(word);
    last = position;
    // A stop that does not lie beyond the last one reported is passed over.
    if (position > previous) {
      rec.type = kCodeMapping[word & 3];
      rec.leader = TabLeader(word);
      rec.position = position;
      OutTabStop(out, rec);
      previous = position;
    }
  }
  const DocumentFields& d = s.document;
  if (d.defaultTabInterval != 0) {
    rec.type = 1;
    rec.leader = 0;
    const std::int32_t interval = d.defaultTabInterval;
    const std::int32_t limit =
        static_cast<std::int32_t>(d.rightEdge) - f.rightIndent - d.leftMargin;
    // Default stops count from the last tab word of the list, reported or not.
    for (std::int32_t p = (last / interval + 1) * interval; p < limit; p += interval) {
      rec.position = p;
      OutTabStop(out, rec);
    }
  }
  OutProperty(out, JW_PROPERTY_TABS_END, 0, 0, 0);
  return 0;
}

}  // namespace jw
