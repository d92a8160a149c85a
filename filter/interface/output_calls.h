// Typed calls of the host's output routines, user words last. A position that still holds the
// no-op routine is not called at all: it would do nothing, and calling it through another
// routine's type is not something to rely on.
#pragma once

#include <jwfilter/host_abi.h>

#include "filter/interface/instance.h"

namespace jw {

template <typename Fn>
inline Fn Routine(const FilterInstance& in, int position) {
  void* p = in.outputRoutines.positions[position];
  if (p == nullptr || p == reinterpret_cast<void*>(&SODummy)) return nullptr;
  return reinterpret_cast<Fn>(p);
}

inline void OutChar(FilterInstance& in, std::uint16_t ch) {
  if (auto f = Routine<SOOutCharFn>(in, kPosOutChar)) f(ch, in.user1, in.user2);
}
inline void OutSpecial(FilterInstance& in, std::int32_t code) {
  if (auto f = Routine<SOOutSpecialFn>(in, kPosOutSpecial)) f(code, in.user1, in.user2);
}
inline void OutCharHeight(FilterInstance& in, std::uint16_t height) {
  if (auto f = Routine<SOOutCharHeightFn>(in, kPosOutCharHeight)) f(height, in.user1, in.user2);
}
inline void OutTabStop(FilterInstance& in, const TabStopRecord& rec) {
  if (auto f = Routine<SOOutTabStopFn>(in, kPosOutTabStop)) f(&rec, in.user1, in.user2);
}
// Without a routine of the host's there is nobody to ask whether to go on, so the filter
// returns to the host.
inline std::uint16_t OutBreak(FilterInstance& in, std::uint16_t kind) {
  if (auto f = Routine<SOOutBreakFn>(in, kPosOutBreak)) return f(kind, 0, in.user1, in.user2);
  return 1;
}
inline void OutSectionStart(FilterInstance& in) {
  if (auto f = Routine<SOOutSectionStartFn>(in, kPosOutSectionStart))
    f(0, 0, 0, in.user1, in.user2);
}
inline void OutFontById(FilterInstance& in, std::uint16_t id) {
  if (auto f = Routine<SOOutFontByIdFn>(in, kPosOutFontById)) f(id, in.user1, in.user2);
}
inline void OutParaSpacing(FilterInstance& in, std::int32_t line, std::int32_t before,
                           std::int32_t after) {
  if (auto f = Routine<SOOutParaSpacingFn>(in, kPosOutParaSpacing))
    f(2, line, before, after, in.user1, in.user2);
}
inline void BeginFontTable(FilterInstance& in) {
  if (auto f = Routine<SOBeginFontTableFn>(in, kPosBeginFontTable)) f(in.user1, in.user2);
}
inline void OutFontEntry(FilterInstance& in, std::uint16_t number, std::uint16_t family,
                         const char* name) {
  if (auto f = Routine<SOOutFontEntryFn>(in, kPosOutFontEntry))
    f(number, family, name, in.user1, in.user2);
}
inline void EndFontTable(FilterInstance& in) {
  if (auto f = Routine<SOEndFontTableFn>(in, kPosEndFontTable)) f(in.user1, in.user2);
}
inline void OutProperty(FilterInstance& in, std::int32_t selector, std::int32_t v1, std::int32_t v2,
                        std::int32_t v3) {
  if (auto f = Routine<SOOutPropertyFn>(in, kPosOutProperty))
    f(selector, v1, v2, v3, in.user1, in.user2);
}

}  // namespace jw
