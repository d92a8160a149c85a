// Operations of the text conversion shared between the section start, the read loop and the
// position restore.
#pragma once

#include <cstdint>

#include "filter/interface/instance.h"

namespace jw {

// Loads the paragraph format numbered formatNumber: 1, or 0 when it cannot be found and the
// default format (and formatNumber 0) has been put in its place.
std::int16_t LoadParagraphFormat(FilterInstance& in);
// Reports the loaded format's tab stops, then the page's default stops after the last one.
std::int32_t EmitTabStops(FilterInstance& in);

// Reads the next control record of the current record block (type kNoRecordLeft when none).
std::int32_t ReadControlRecord(FilterInstance& in);
// Prime the text / record reader on the block their index table names for the current block
// number. The block's position, or -1.
std::int32_t SelectTextBlock(FilterInstance& in);
std::int32_t SelectRecordBlock(FilterInstance& in);

}  // namespace jw
