/*
 * Assembles one record from four single-byte reads, checking the count before the reader is
 * touched.
 */
#include "filter/text/control_record.h"

#include "filter/storage/block_io.h"

namespace jw {

std::int32_t ReadControlRecord(FileWindow& w, BlockReader& r, std::int16_t& recordsLeft,
                               ControlRecord& rec) {
  if (recordsLeft <= 0) {
    rec.type = kNoRecordLeft;
    return 0;
  }
  --recordsLeft;
  // Left unmasked so that -1 at the end of the data becomes 0xFFFF, kRecordDataEnded, and stays
  // distinct from a type byte 0xFF.
  rec.type = static_cast<std::uint16_t>(ReaderGetByte(w, r));
  rec.param = static_cast<std::uint8_t>(ReaderGetByte(w, r) & 0xFF);
  const int lo = ReaderGetByte(w, r) & 0xFF;
  const int hi = ReaderGetByte(w, r) & 0xFF;
  rec.value = static_cast<std::uint16_t>(lo | (hi << 8));
  return 0;
}

}  // namespace jw
