// Operations of the text conversion shared between the section start, the read loop and the
// position restore.
#pragma once

#include <cstdint>

#include "filter/text/reading_state.h"

namespace jw {

// Loads the paragraph format numbered formatNumber: 1, or 0 when it cannot be found and the
// default format (and formatNumber 0) has been put in its place.
std::int16_t LoadParagraphFormat(ReadingState& s);
// Reports the loaded format's tab stops, then the page's default stops after the last one.
std::int32_t EmitTabStops(const ReadingState& s, const HostOutput& out);

// Reads the next control record of the current record block (type kNoRecordLeft when none).
inline std::int32_t ReadControlRecord(ReadingState& s) {
  return ReadControlRecord(s.file, s.recordReader, s.position.recordsLeft, s.controlRecord);
}
// Prime the text / record reader on the block their index table names for the current block
// number. The block's position, or -1.
std::int32_t SelectTextBlock(ReadingState& s, SearchMemory& search);
std::int32_t SelectRecordBlock(ReadingState& s, SearchMemory& search);
// Forgets what the searches remembered, for a new text header.
void ForgetSearches(SearchMemory& search);

}  // namespace jw
