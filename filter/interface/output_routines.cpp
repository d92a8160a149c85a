// Registration of the host's output routines.
#include "filter/interface/output_routines.h"

#include "filter/interface/export.h"
#include "filter/interface/instance.h"

JW_EXPORT void VwSetSoRtn(int16_t id, void* routine, void* instance) {
  if (routine == nullptr) routine = reinterpret_cast<void*>(&SODummy);
  const int position = jw::OutputRoutinePosition(id);
  if (position < 0) return;
  jw::OutputRoutines& routines = jw::Instance(instance).output.routines;
  routines.positions[position] = routine;
  // ID 121 is another name for the tab-stop routine.
  if (id == JW_SO_TAB_STOP_ALIAS) routines.positions[jw::kPosOutTabStop] = routine;
}
