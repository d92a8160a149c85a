/*
 * Computes how much text a record owns and writes records as type, param and value, the value's
 * low byte first.
 */
#include "docwriter/control_record.h"

namespace jw::docwriter {

uint32_t OwnedLength(const ControlRecord& record) {
  // Without its marker a long run owns nothing; its param is no length.
  if (record.type == record_type::kLongRun)
    return record.param == kLongRunMarker ? record.value : 0;
  return record.param;
}

Bytes EncodeRecords(std::span<const ControlRecord> records) {
  Bytes out;
  out.reserve(records.size() * kRecordSize);
  for (const ControlRecord& record : records) {
    AppendU8(out, record.type);
    AppendU8(out, record.param);
    AppendU16(out, record.value);
  }
  return out;
}

}  // namespace jw::docwriter
