// The start of the document's one section: the font table, the text header and the first run.
#include <jwfilter/host_abi.h>

#include <algorithm>

#include "filter/storage/block_io.h"
#include "filter/storage/font_entry.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

constexpr std::int32_t kSectionFailed = -1;

void ReportFontTable(ReadingState& s, const HostOutput& out) {
  FileWindow& w = s.file;
  BlockReader& r = s.tableReader;
  BeginFontTable(out);
  std::uint16_t count = s.fonts.fontCount;
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  // 65535 entries read past the end of the data one byte at a time; fuzzing needs far fewer.
  count = std::min<std::uint16_t>(count, 2048);
#endif
  for (std::uint16_t i = 0; i < count; ++i) {
    SkipReaderBytes(w, r, kFontCodeOffset);
    const std::uint16_t code = static_cast<std::uint16_t>(ReaderGetByte(w, r) & 0xFF);
    SkipReaderBytes(w, r, kFontNameOffset - kFontCodeOffset - 1);
    char name[kFontNameReported + 1];
    for (int k = 0; k < kFontNameStored; ++k) {
      const int b = ReaderGetByte(w, r);
      if (k < kFontNameReported) name[k] = static_cast<char>(b & 0xFF);
    }
    name[kFontNameReported] = '\0';
    OutFontEntry(out, i, static_cast<std::uint16_t>(kFontFamilyBase | code), name);
  }
  EndFontTable(out);
}

bool ReadTextHeader(ReadingState& s, SearchMemory& search) {
  FileWindow& w = s.file;
  TextStreamFields& t = s.textStream;
  SetFilePosition(w, s.document.chainStart);
  t.textHeaderPosition = FindBlock(w, s.blockHeader, s.document.textStreamId, 1, s.tableReader);
  ForgetSearches(search);
  if (t.textHeaderPosition == -1) return false;
  BlockReader& r = s.tableReader;
  ReaderGetWord(w, r);
  t.textIndexOffset = static_cast<std::int16_t>(ReaderGetWord(w, r));
  t.textBlockCount = static_cast<std::int16_t>(ReaderGetWord(w, r));
  t.recordIndexOffset = static_cast<std::int16_t>(ReaderGetWord(w, r));
  t.recordBlockCount = static_cast<std::int16_t>(ReaderGetWord(w, r));
  return true;
}

// Every text stream opens with three records: a marker, a record of type 21, and the first
// paragraph-format record, which owns the first run.
bool ReadOpeningRecords(ReadingState& s) {
  const ControlRecord& rec = s.controlRecord;
  ReadControlRecord(s);
  if (rec.type != kRecordLongRun || rec.param != kLongRunMarker || rec.value != 0) return false;
  ReadControlRecord(s);
  if (rec.type != kRecordSecondOpening || rec.param != 0) return false;
  ReadControlRecord(s);
  if ((rec.type & 0xFF & kParagraphFormatBit) == 0) return false;
  s.position.runCharsLeft = rec.param;
  s.position.formatNumber = rec.value;
  return true;
}

}  // namespace

std::int32_t StartSection(const TextContext& c) {
  ReadingState& s = c.reading;
  OutSectionStart(c.output);
  // A document without a font table (every version 0 document) still has its text: the font
  // calls are left out and the section goes on.
  SetFilePosition(s.file, s.document.chainStart);
  if (FindBlock(s.file, s.blockHeader, s.fonts.fontStreamId, 1, s.tableReader) != -1)
    ReportFontTable(s, c.output);

  if (!ReadTextHeader(s, c.search)) return kSectionFailed;
  StreamPosition& pos = s.position;
  pos.textBlockNumber = 0;
  pos.recordBlockNumber = 0;
  if (s.textStream.textBlockCount <= 0 || SelectTextBlock(s, c.search) == -1) return kSectionFailed;
  if (s.textStream.recordBlockCount <= 0 || SelectRecordBlock(s, c.search) == -1)
    return kSectionFailed;
  if (!ReadOpeningRecords(s)) return kSectionFailed;
  LoadParagraphFormat(s);
  return 0;
}

}  // namespace jw
