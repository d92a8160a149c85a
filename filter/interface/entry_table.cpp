// The routine table, the no-op routine and the small entry points that touch no document.
#include <jwfilter/host_abi.h>

#include <cstring>

#include "filter/interface/export.h"

JW_EXPORT void SODummy(void) {}
JW_EXPORT void VwStreamClose(void) __attribute__((alias("SODummy")));
JW_EXPORT void VwStreamReadRecord(void) __attribute__((alias("SODummy")));
JW_EXPORT void VwGetSectionDataFunc(void) __attribute__((alias("SODummy")));
JW_EXPORT void VwSetSectionDataFunc(void) __attribute__((alias("SODummy")));

JW_EXPORT int32_t VwDoSpecial(void) { return 0; }

namespace {
template <typename Fn>
void* Slot(Fn f) {
  return reinterpret_cast<void*>(f);
}
}  // namespace

JW_EXPORT void VwGetRtns(void** table, uint16_t version) {
  table[34] = nullptr;
  table[35] = nullptr;
  if (version == 0) return;
  table[15] = nullptr;
  table[16] = nullptr;
  void* const entries[] = {
      Slot(&VwStreamOpen), Slot(&VwStreamSection), Slot(&VwStreamRead), Slot(&VwStreamTell),
      Slot(&VwStreamSeek), Slot(&VwGetInfo),       Slot(&VwGetData),    Slot(&VwSetData),
      Slot(&VwLocalUp),    Slot(&VwLocalDown),     Slot(&VwAllocProc),  Slot(&VwFreeProc),
      Slot(&VwSetUser),    Slot(&VwSetSoRtn),
  };
  static_assert(sizeof entries / sizeof entries[0] == 14);
  for (int i = 0; i < 14; ++i) table[i] = entries[i];
  table[14] = Slot(&SODummy);
  table[17] = Slot(&SODummy);
  if (version >= 19) table[18] = Slot(&VwDoSpecial);
  if (version >= 23)
    for (int i = 19; i <= 22; ++i) table[i] = nullptr;
  if (version >= 30)
    for (int i = 23; i <= 33; ++i) table[i] = nullptr;
}
