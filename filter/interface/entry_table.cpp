// The routine table, the no-op routine and the small entry points that touch no document.
#include <jwfilter/host_abi.h>

#include <cstdint>

#include "filter/interface/export.h"

// Its address doubles as the mark of an unset output routine: VwSetSoRtn stores it in place of
// null, and Routine skips a position that holds it.
JW_EXPORT void SODummy(void) {}
// An alias needs its target defined in this same source file, so SODummy has to stay here.
JW_EXPORT void VwStreamClose(void) __attribute__((alias("SODummy")));
JW_EXPORT void VwStreamReadRecord(void) __attribute__((alias("SODummy")));
JW_EXPORT void VwGetSectionDataFunc(void) __attribute__((alias("SODummy")));
JW_EXPORT void VwSetSectionDataFunc(void) __attribute__((alias("SODummy")));

JW_EXPORT int32_t VwDoSpecial(void) { return 0; }

namespace {

// Table versions from which more slots are written.
constexpr std::uint16_t kVersionWithDoSpecial = 19;
constexpr std::uint16_t kVersionClearing19To22 = 23;
constexpr std::uint16_t kVersionClearing23To33 = 30;

// The cast drops the signature, so whoever calls through a slot must restore the right function
// type.
template <typename Fn>
void* Slot(Fn f) {
  return reinterpret_cast<void*>(f);
}

// Both ends are included.
void ClearSlots(void** table, int first, int last) {
  for (int i = first; i <= last; ++i) table[i] = nullptr;
}

}  // namespace

// Fills the caller's table according to its version. The version checks add up: version 25 gets
// VwDoSpecial and the first range of cleared slots, version 30 the second range as well. Slots
// beyond the given version are left as the caller had them.
JW_EXPORT void VwGetRtns(void** table, uint16_t version) {
  // These two are written even for version 0, so the table must have room for them whatever the
  // version.
  table[JW_SLOT_NULL_34] = nullptr;
  table[JW_SLOT_NULL_35] = nullptr;
  if (version == 0) return;
  table[JW_SLOT_NULL_15] = nullptr;
  table[JW_SLOT_NULL_16] = nullptr;
  table[JW_SLOT_STREAM_OPEN] = Slot(&VwStreamOpen);
  table[JW_SLOT_STREAM_SECTION] = Slot(&VwStreamSection);
  table[JW_SLOT_STREAM_READ] = Slot(&VwStreamRead);
  table[JW_SLOT_STREAM_TELL] = Slot(&VwStreamTell);
  table[JW_SLOT_STREAM_SEEK] = Slot(&VwStreamSeek);
  table[JW_SLOT_GET_INFO] = Slot(&VwGetInfo);
  table[JW_SLOT_GET_DATA] = Slot(&VwGetData);
  table[JW_SLOT_SET_DATA] = Slot(&VwSetData);
  table[JW_SLOT_LOCAL_UP] = Slot(&VwLocalUp);
  table[JW_SLOT_LOCAL_DOWN] = Slot(&VwLocalDown);
  table[JW_SLOT_ALLOC_PROC] = Slot(&VwAllocProc);
  table[JW_SLOT_FREE_PROC] = Slot(&VwFreeProc);
  table[JW_SLOT_SET_USER] = Slot(&VwSetUser);
  table[JW_SLOT_SET_SO_RTN] = Slot(&VwSetSoRtn);
  table[JW_SLOT_DUMMY_14] = Slot(&SODummy);
  table[JW_SLOT_DUMMY_17] = Slot(&SODummy);
  if (version >= kVersionWithDoSpecial) table[JW_SLOT_DO_SPECIAL] = Slot(&VwDoSpecial);
  if (version >= kVersionClearing19To22)
    ClearSlots(table, JW_SLOT_NULL_FIRST_V23, JW_SLOT_NULL_LAST_V23);
  if (version >= kVersionClearing23To33)
    ClearSlots(table, JW_SLOT_NULL_FIRST_V30, JW_SLOT_NULL_LAST_V30);
}
