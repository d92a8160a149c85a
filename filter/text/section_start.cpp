// The start of the document's one section: the font table, the text header and the first run.
#include <jwfilter/host_abi.h>

#include <algorithm>

#include "filter/interface/export.h"
#include "filter/interface/output_calls.h"
#include "filter/storage/block_io.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

constexpr std::int32_t kSectionFailed = -1;

// Offsets in a 40-byte font entry.
constexpr int kFontCodeOffset = 4;
constexpr int kFontNameOffset = 9;
constexpr int kFontNameStored = 31;
constexpr int kFontNameReported = 30;
constexpr std::uint16_t kFontFamilyBase = 0x1000;

constexpr std::uint8_t kOpeningParam = 0xAA;
constexpr std::uint16_t kSecondOpeningType = 21;
constexpr std::uint16_t kParagraphFormatBit = 0x40;

void ReportFontTable(FilterInstance& in) {
  BlockReader& r = in.tableReader;
  BeginFontTable(in);
  std::uint16_t count = in.fonts.fontCount;
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  // 65535 entries read past the end of the data one byte at a time; fuzzing needs far fewer.
  count = std::min<std::uint16_t>(count, 2048);
#endif
  for (std::uint16_t i = 0; i < count; ++i) {
    SkipReaderBytes(in, r, kFontCodeOffset);
    const std::uint16_t code = static_cast<std::uint16_t>(ReaderGetByte(in, r) & 0xFF);
    SkipReaderBytes(in, r, kFontNameOffset - kFontCodeOffset - 1);
    char name[kFontNameReported + 1];
    for (int k = 0; k < kFontNameStored; ++k) {
      const int b = ReaderGetByte(in, r);
      if (k < kFontNameReported) name[k] = static_cast<char>(b & 0xFF);
    }
    name[kFontNameReported] = '\0';
    OutFontEntry(in, i, static_cast<std::uint16_t>(kFontFamilyBase | code), name);
  }
  EndFontTable(in);
}

bool ReadTextHeader(FilterInstance& in) {
  TextStreamFields& t = in.textStream;
  SetFilePosition(in, in.document.chainStart);
  t.textHeaderPosition = FindBlock(in, in.document.textStreamId, 1, in.tableReader);
  in.textHint.valid = false;
  in.recordHint.valid = false;
  in.textIndexMark.valid = false;
  in.recordIndexMark.valid = false;
  if (t.textHeaderPosition == -1) return false;
  BlockReader& r = in.tableReader;
  ReaderGetWord(in, r);
  t.textIndexOffset = static_cast<std::int16_t>(ReaderGetWord(in, r));
  t.textBlockCount = static_cast<std::int16_t>(ReaderGetWord(in, r));
  t.recordIndexOffset = static_cast<std::int16_t>(ReaderGetWord(in, r));
  t.recordBlockCount = static_cast<std::int16_t>(ReaderGetWord(in, r));
  return true;
}

// Every text stream opens with three records: a marker, a record of type 21, and the first
// paragraph-format record, which owns the first run.
bool ReadOpeningRecords(FilterInstance& in) {
  const ControlRecord& rec = in.controlRecord;
  ReadControlRecord(in);
  if (rec.type != 0 || rec.param != kOpeningParam || rec.value != 0) return false;
  ReadControlRecord(in);
  if (rec.type != kSecondOpeningType || rec.param != 0) return false;
  ReadControlRecord(in);
  if ((rec.type & 0xFF & kParagraphFormatBit) == 0) return false;
  in.position.runCharsLeft = rec.param;
  in.position.formatNumber = rec.value;
  return true;
}

}  // namespace
}  // namespace jw

JW_EXPORT int32_t VwStreamSection(void* /*first*/, void* instance) {
  using namespace jw;
  FilterInstance& in = Instance(instance);
  OutSectionStart(in);
  // A document without a font table (every version 0 document) still has its text: the font
  // calls are left out and the section goes on.
  SetFilePosition(in, in.document.chainStart);
  if (FindBlock(in, in.fonts.fontStreamId, 1, in.tableReader) != -1) ReportFontTable(in);

  if (!ReadTextHeader(in)) return kSectionFailed;
  StreamPosition& pos = in.position;
  pos.textBlockNumber = 0;
  pos.recordBlockNumber = 0;
  if (in.textStream.textBlockCount <= 0 || SelectTextBlock(in) == -1) return kSectionFailed;
  if (in.textStream.recordBlockCount <= 0 || SelectRecordBlock(in) == -1) return kSectionFailed;
  if (!ReadOpeningRecords(in)) return kSectionFailed;
  LoadParagraphFormat(in);
  return 0;
}
