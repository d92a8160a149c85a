#include "filter/storage/document_open.h"

#include <jwfilter/host_abi.h>

#include "filter/storage/block_io.h"

namespace jw {
namespace {

// The block magic as it lies in the file, lowest byte first.
constexpr std::uint8_t MagicByte(int i) {
  return static_cast<std::uint8_t>(kBlockMagic >> (8 * i));
}

// Reads on until the block magic has gone by and steps back onto its first byte. A byte that
// breaks the sequence may itself begin a new one. False when the data ends first.
bool ScanForChainStart(FileWindow& w) {
  int matched = 0;
  for (;;) {
    const int b = FileGetByte(w);
    if (b < 0) return false;
    if (b == MagicByte(matched)) {
      if (++matched == 4) break;
    } else {
      matched = b == MagicByte(0) ? 1 : 0;
    }
  }
  SeekFile(w, -4, 1);
  return true;
}

// Leaves the file at the chain start; false when it cannot be found.
bool FindChainStart(const OpenTarget& t) {
  FileWindow& w = t.window;
  const std::uint8_t version = t.document.documentVersion;
  if (version == 0) {
    SetFilePosition(w, kVersion0ChainStart);
    return true;
  }
  SetFilePosition(w, version == 8 ? kFontFieldsOffsetVersion8 : kFontFieldsOffset);
  t.fonts.fontStreamId = FileGetLong(w);
  t.fonts.fontCount = FileGetWord(w);
  FileGetWord(w);
  t.initialFontId = static_cast<std::uint16_t>(FileGetByte(w) & 0xFF);
  const std::uint16_t extraArea = FileGetWord(w);
  if (extraArea == 0) return true;
  if (version == 1) {
    SeekFile(w, kExtraAreaVersion1Size, 1);
    return true;
  }
  SeekFile(w, version >= 7 ? kExtraAreaLengthOffsetVersion7 : kExtraAreaLengthOffset, 1);
  const std::int16_t length = static_cast<std::int16_t>(FileGetWord(w));
  SeekFile(w, Add32(length, kExtraAreaAfterLength), 1);
  return ScanForChainStart(w);
}

bool ReadHeaderTable(const OpenTarget& t) {
  FileWindow& w = t.window;
  DocumentFields& d = t.document;
  BlockReader& r = t.tableReader;
  if (FindBlock(w, t.header, d.headerStreamId, 1, r) == -1) return false;
  d.pageWidth = static_cast<std::int16_t>(ReaderGetWord(w, r));
  ReaderGetWord(w, r);
  d.defaultTabInterval = ReaderGetWord(w, r);
  ReaderGetWord(w, r);
  d.leftMargin = static_cast<std::int16_t>(ReaderGetWord(w, r));
  ReaderGetWord(w, r);
  const std::uint16_t rightMargin = ReaderGetWord(w, r);
  d.rightEdge = static_cast<std::int16_t>(static_cast<std::uint16_t>(d.pageWidth) - rightMargin);
  SeekReader(w, kTableStreamIdsOffset, 0, r);
  ReaderGetLong(w, r);
  d.formatStreamId = ReaderGetLong(w, r);
  d.textStreamId = ReaderGetLong(w, r);
  return true;
}

// Notes where each format block lies, so that a format is later found without a walk.
bool BuildFormatOffsets(const OpenTarget& t) {
  FileWindow& w = t.window;
  BlockHeader& h = t.header;
  DocumentFields& d = t.document;
  const std::int32_t first = FindBlock(w, h, d.formatStreamId, 1, t.formatReader);
  if (first == -1) return false;
  const std::int32_t p = h.nextBlock;
  if (p <= 0) {
    // Format block 1 ends the chain: there are no other formats to note, and a search from
    // block 1 finds none either, so formats other than 1 fall back to the default.
    d.formatBase = first;
    d.formatFallback = first;
    return true;
  }
  d.formatBase = p;
  std::int32_t prev = p;
  std::int32_t cur = p;
  LoopGuard guard(first);
  SetFilePosition(w, cur);
  if (ReadBlockHeader(w, h) != 1) return false;
  for (;;) {
    if (h.streamId != d.formatStreamId || h.blockNumber >= kFormatOffsetEntries) break;
    d.formatOffsets[h.blockNumber] = static_cast<std::uint16_t>(Sub32(cur, d.formatBase));
    if (h.nextBlock <= 0) break;
    // A loop would revisit these blocks for ever: the chain is damaged.
    if (guard.Revisits(h.nextBlock)) return false;
    prev = cur;
    cur = h.nextBlock;
    SetFilePosition(w, cur);
    if (ReadBlockHeader(w, h) != 1) return false;
  }
  d.formatFallback = prev;
  return true;
}

}  // namespace

void ClearFormatOffsets(DocumentFields& d) {
  for (std::uint16_t& entry : d.formatOffsets) entry = kNoFormatOffset;
}

std::int32_t OpenDocument(const OpenTarget& t) {
  FileWindow& w = t.window;
  DocumentFields& d = t.document;
  SkipFileBytes(w, kHeaderVersionOffset);
  d.documentVersion = static_cast<std::uint8_t>(FileGetByte(w) & 0xFF);
  if (d.documentVersion > kMaxDocumentVersion) return JW_RESULT_FAILED;
  for (int i = 0; i < 3; ++i)
    if (FileGetByte(w) != 0) return JW_RESULT_FAILED;
  SkipFileBytes(w, kHeaderStreamIdOffset - (kHeaderZeroBytesOffset + 3));
  d.headerStreamId = FileGetLong(w);

  if (!FindChainStart(t)) return JW_RESULT_DAMAGED;
  d.chainStart = CurrentFilePosition(w);
  if (!ReadHeaderTable(t)) return JW_RESULT_DAMAGED;
  if (t.headerTableRead != nullptr) *t.headerTableRead = true;
  SetFilePosition(w, d.chainStart);
  if (!BuildFormatOffsets(t)) return JW_RESULT_DAMAGED;
  return JW_RESULT_OK;
}

}  // namespace jw
