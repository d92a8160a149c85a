// Opening a document: the header checks, the chain start, the header table and the table of
// paragraph-format positions.
#include <jwfilter/host_abi.h>

#include <cstring>

#include "filter/interface/export.h"
#include "filter/interface/file_types.h"
#include "filter/storage/block_io.h"
#include "filter/storage/work_budget.h"

namespace jw {
namespace {

constexpr std::int32_t kOpenNotThisFormat = -1;
constexpr std::int32_t kOpenDamaged = 9;
constexpr std::uint8_t kMagicBytes[4] = {0x5A, 0xFE, 0xF0, 0x0D};

void FillFileInfo(void* info) {
  if (info == nullptr) return;
  auto* bytes = static_cast<unsigned char*>(info);
  const std::uint32_t version = JW_FILE_INFO_VERSION_VALUE;
  std::memcpy(bytes + JW_FILE_INFO_VERSION_OFFSET, &version, sizeof version);
  std::memcpy(bytes + JW_FILE_INFO_NAME_OFFSET, kFileTypes[0].name, sizeof kFileTypes[0].name);
}

void PrepareInstance(FilterInstance& in, void* stream) {
  in.hostStream = stream;
  ResetWorkBudget(in);
  in.fileBuffer.bytesLeft = 0;
  in.fileBuffer.bytesValid = 0;
  in.fileBuffer.windowPosition = 0;
  in.fileBuffer.cursor = in.fileBuffer.data;
  BindReaders(in);
  for (std::uint16_t& entry : in.document.formatOffsets) entry = kNoFormatOffset;
  in.position.charHeight = 24;
  in.position.formatNumber = 0;
  in.position.attributeBits = 0;
  SetDefaultFormat(in.format);
}

void SkipFileBytes(FilterInstance& in, int count) {
  for (int i = 0; i < count; ++i) FileGetByte(in);
}

// Reads on until the block magic has gone by and steps back onto its first byte. A byte that
// breaks the sequence may itself begin a new one. False when the data ends first.
bool ScanForChainStart(FilterInstance& in) {
  int matched = 0;
  for (;;) {
    const int b = FileGetByte(in);
    if (b < 0) return false;
    if (b == kMagicBytes[matched]) {
      if (++matched == 4) break;
    } else {
      matched = b == kMagicBytes[0] ? 1 : 0;
    }
  }
  SeekFile(in, -4, 1);
  return true;
}

// Leaves the file at the chain start; false when it cannot be found.
bool FindChainStart(FilterInstance& in) {
  const std::uint8_t version = in.document.documentVersion;
  if (version == 0) {
    SetFilePosition(in, kVersion0ChainStart);
    return true;
  }
  SetFilePosition(in, version == 8 ? kFontFieldsOffsetVersion8 : kFontFieldsOffset);
  in.fonts.fontStreamId = FileGetLong(in);
  in.fonts.fontCount = FileGetWord(in);
  FileGetWord(in);
  in.position.currentFontId = static_cast<std::uint16_t>(FileGetByte(in) & 0xFF);
  const std::uint16_t extraArea = FileGetWord(in);
  if (extraArea == 0) return true;
  if (version == 1) {
    SeekFile(in, kExtraAreaVersion1Size, 1);
    return true;
  }
  SeekFile(in, version >= 7 ? kExtraAreaLengthOffsetVersion7 : kExtraAreaLengthOffset, 1);
  const std::int16_t length = static_cast<std::int16_t>(FileGetWord(in));
  SeekFile(in, Add32(length, kExtraAreaAfterLength), 1);
  return ScanForChainStart(in);
}

bool ReadHeaderTable(FilterInstance& in) {
  DocumentFields& d = in.document;
  BlockReader& r = in.tableReader;
  if (FindBlock(in, d.headerStreamId, 1, r) == -1) return false;
  d.pageWidth = static_cast<std::int16_t>(ReaderGetWord(in, r));
  ReaderGetWord(in, r);
  d.defaultTabInterval = ReaderGetWord(in, r);
  ReaderGetWord(in, r);
  d.leftMargin = static_cast<std::int16_t>(ReaderGetWord(in, r));
  ReaderGetWord(in, r);
  const std::uint16_t rightMargin = ReaderGetWord(in, r);
  d.rightEdge = static_cast<std::int16_t>(static_cast<std::uint16_t>(d.pageWidth) - rightMargin);
  SeekReader(in, kTableStreamIdsOffset, 0, r);
  ReaderGetLong(in, r);
  d.formatStreamId = ReaderGetLong(in, r);
  d.textStreamId = ReaderGetLong(in, r);
  return true;
}

// Notes where each format block lies, so that a format is later found without a walk.
bool BuildFormatOffsets(FilterInstance& in) {
  DocumentFields& d = in.document;
  const std::int32_t first = FindBlock(in, d.formatStreamId, 1, in.formatReader);
  if (first == -1) return false;
  const std::int32_t p = in.blockHeader.nextBlock;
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
  SetFilePosition(in, cur);
  if (ReadBlockHeader(in) != 1) return false;
  for (;;) {
    const BlockHeader& h = in.blockHeader;
    if (h.streamId != d.formatStreamId || h.blockNumber >= kFormatOffsetEntries) break;
    d.formatOffsets[h.blockNumber] = static_cast<std::uint16_t>(Sub32(cur, d.formatBase));
    if (h.nextBlock <= 0) break;
    // A loop would revisit these blocks for ever: the chain is damaged.
    if (guard.Revisits(h.nextBlock)) return false;
    prev = cur;
    cur = h.nextBlock;
    SetFilePosition(in, cur);
    if (ReadBlockHeader(in) != 1) return false;
  }
  d.formatFallback = prev;
  return true;
}

}  // namespace
}  // namespace jw

JW_EXPORT int32_t VwStreamOpen(void* stream, void* /*second*/, void* /*third*/, void* fileInfo,
                               void* instance) {
  using namespace jw;
  FilterInstance& in = Instance(instance);
  FillFileInfo(fileInfo);
  PrepareInstance(in, stream);

  SkipFileBytes(in, kHeaderVersionOffset);
  in.document.documentVersion = static_cast<std::uint8_t>(FileGetByte(in) & 0xFF);
  if (in.document.documentVersion > kMaxDocumentVersion) return kOpenNotThisFormat;
  for (int i = 0; i < 3; ++i)
    if (FileGetByte(in) != 0) return kOpenNotThisFormat;
  SkipFileBytes(in, kHeaderStreamIdOffset - (kHeaderZeroBytesOffset + 3));
  in.document.headerStreamId = FileGetLong(in);

  if (!FindChainStart(in)) return kOpenDamaged;
  in.document.chainStart = CurrentFilePosition(in);
  if (!ReadHeaderTable(in)) return kOpenDamaged;
  SetFilePosition(in, in.document.chainStart);
  if (!BuildFormatOffsets(in)) return kOpenDamaged;
  return 0;
}
