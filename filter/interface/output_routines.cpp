#include "filter/interface/output_routines.h"

#include "filter/interface/export.h"
#include "filter/interface/instance.h"

namespace jw {
namespace {

// Rows of consecutive IDs and the position of the row's first ID.
struct PositionRow {
  int firstId;
  int lastId;
  int firstPosition;
};
constexpr PositionRow kPositionRows[] = {
    {1, 1, 0},       {2, 26, 6},      {27, 30, 33},    {31, 35, 42},    {36, 69, 48},
    {70, 75, 83},    {76, 103, 90},   {104, 104, 47},  {105, 108, 118}, {109, 112, 38},
    {113, 113, 37},  {114, 114, 89},  {115, 118, 122}, {121, 121, 128}, {122, 122, 82},
    {123, 128, 129}, {129, 129, 3},   {130, 130, 135}, {131, 132, 4},   {133, 134, 136},
    {135, 136, 31},  {137, 137, 138}, {138, 139, 1},   {140, 140, 139}, {141, 142, 141},
    {143, 143, 140}, {144, 145, 143},
};

}  // namespace

int OutputRoutinePosition(int id) {
  for (const PositionRow& row : kPositionRows)
    if (id >= row.firstId && id <= row.lastId) return row.firstPosition + (id - row.firstId);
  return -1;
}

static_assert(kPosOutChar == 0 && kPosOutSpecial == 6 && kPosOutCharHeight == 7 &&
              kPosOutTabStop == 8 && kPosOutBreak == 9 && kPosOutSectionStart == 22 &&
              kPosOutFontById == 42 && kPosOutParaSpacing == 44 && kPosBeginFontTable == 45 &&
              kPosOutFontEntry == 46 && kPosEndFontTable == 48 && kPosOutProperty == 141);

}  // namespace jw

JW_EXPORT void VwSetSoRtn(int16_t id, void* routine, void* instance) {
  if (routine == nullptr) routine = reinterpret_cast<void*>(&SODummy);
  const int position = jw::OutputRoutinePosition(id);
  if (position < 0) return;
  jw::FilterInstance& in = jw::Instance(instance);
  in.outputRoutines.positions[position] = routine;
  // ID 121 is another name for the tab-stop routine.
  if (id == JW_SO_TAB_STOP_ALIAS) in.outputRoutines.positions[jw::kPosOutTabStop] = routine;
}
