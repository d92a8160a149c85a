// Where the host's output routines are kept, by ID.
#pragma once

#include <jwfilter/host_abi.h>

#include "filter/text/host_output.h"

namespace jw {

// Rows of consecutive IDs and the position of the row's first ID.
struct PositionRow {
  int firstId;
  int lastId;
  int firstPosition;
};
inline constexpr PositionRow kPositionRows[] = {
    {1, 1, 0},       {2, 26, 6},      {27, 30, 33},    {31, 35, 42},    {36, 69, 48},
    {70, 75, 83},    {76, 103, 90},   {104, 104, 47},  {105, 108, 118}, {109, 112, 38},
    {113, 113, 37},  {114, 114, 89},  {115, 118, 122}, {121, 121, 128}, {122, 122, 82},
    {123, 128, 129}, {129, 129, 3},   {130, 130, 135}, {131, 132, 4},   {133, 134, 136},
    {135, 136, 31},  {137, 137, 138}, {138, 139, 1},   {140, 140, 139}, {141, 142, 141},
    {143, 143, 140}, {144, 145, 143},
};

// Position of an output routine ID, or -1 for an ID that owns none (119, 120, out of range).
constexpr int OutputRoutinePosition(int id) {
  for (const PositionRow& row : kPositionRows)
    if (id >= row.firstId && id <= row.lastId) return row.firstPosition + (id - row.firstId);
  return -1;
}

// The positions the text conversion calls through are those its routines' IDs map to.
static_assert(OutputRoutinePosition(JW_SO_OUT_CHAR) == kPosOutChar);
static_assert(OutputRoutinePosition(JW_SO_OUT_SPECIAL) == kPosOutSpecial);
static_assert(OutputRoutinePosition(JW_SO_OUT_CHAR_HEIGHT) == kPosOutCharHeight);
static_assert(OutputRoutinePosition(JW_SO_OUT_TAB_STOP) == kPosOutTabStop);
static_assert(OutputRoutinePosition(JW_SO_OUT_BREAK) == kPosOutBreak);
static_assert(OutputRoutinePosition(JW_SO_OUT_SECTION_START) == kPosOutSectionStart);
static_assert(OutputRoutinePosition(JW_SO_OUT_FONT_BY_ID) == kPosOutFontById);
static_assert(OutputRoutinePosition(JW_SO_OUT_PARA_SPACING) == kPosOutParaSpacing);
static_assert(OutputRoutinePosition(JW_SO_BEGIN_FONT_TABLE) == kPosBeginFontTable);
static_assert(OutputRoutinePosition(JW_SO_OUT_FONT_ENTRY) == kPosOutFontEntry);
static_assert(OutputRoutinePosition(JW_SO_END_FONT_TABLE) == kPosEndFontTable);
static_assert(OutputRoutinePosition(JW_SO_OUT_PROPERTY) == kPosOutProperty);

}  // namespace jw
