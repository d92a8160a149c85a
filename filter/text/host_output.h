// The host's output routines as the text conversion calls them: the table of routine positions,
// the two user words passed last to every routine, and one typed call per routine. A position
// that still holds the no-op routine is not called at all: it would do nothing, and calling it
// through another routine's type is not something to rely on.
#pragma once

#include <jwfilter/host_abi.h>

#include <cstdint>

#include "filter/storage/host_visible_layout.h"

namespace jw {

inline constexpr int kOutputRoutinePositions = JW_OUTPUT_ROUTINE_POSITIONS;

struct OutputRoutines {
  void* positions[kOutputRoutinePositions];
};
static_assert(!kHostVisibleLayout || sizeof(OutputRoutines) == 145 * 8);

// Position of each routine the filter calls (the registration maps IDs to positions).
inline constexpr int kPosOutChar = 0;
inline constexpr int kPosOutSpecial = 6;
inline constexpr int kPosOutCharHeight = 7;
inline constexpr int kPosOutTabStop = 8;
inline constexpr int kPosOutBreak = 9;
inline constexpr int kPosOutSectionStart = 22;
inline constexpr int kPosOutFontById = 42;
inline constexpr int kPosOutParaSpacing = 44;
inline constexpr int kPosBeginFontTable = 45;
inline constexpr int kPosOutFontEntry = 46;
inline constexpr int kPosEndFontTable = 48;
inline constexpr int kPosOutProperty = 141;

// The routine table and the user words, adjacent as in the instance.
struct HostOutput {
  OutputRoutines routines;
  std::uint64_t user1;
  std::uint64_t user2;
};

template <typename Fn>
inline Fn Routine(const HostOutput& out, int position) {
  void* p = out.routines.positions[position];
  if (p == nullptr || p == reinterpret_cast<void*>(&SODummy)) return nullptr;
  return reinterpret_cast<Fn>(p);
}

inline void OutChar(const HostOutput& out, std::uint16_t ch) {
  if (auto f = Routine<SOOutCharFn>(out, kPosOutChar)) f(ch, out.user1, out.user2);
}
inline void OutSpecial(const HostOutput& out, std::int32_t code) {
  if (auto f = Routine<SOOutSpecialFn>(out, kPosOutSpecial)) f(code, out.user1, out.user2);
}
inline void OutCharHeight(const HostOutput& out, std::uint16_t height) {
  if (auto f = Routine<SOOutCharHeightFn>(out, kPosOutCharHeight)) f(height, out.user1, out.user2);
}
inline void OutTabStop(const HostOutput& out, const TabStopRecord& rec) {
  if (auto f = Routine<SOOutTabStopFn>(out, kPosOutTabStop)) f(&rec, out.user1, out.user2);
}
// Without a routine of the host's there is nobody to ask whether to go on, so the filter
// returns to the host.
inline std::uint16_t OutBreak(const HostOutput& out, std::uint16_t kind) {
  if (auto f = Routine<SOOutBreakFn>(out, kPosOutBreak)) return f(kind, 0, out.user1, out.user2);
  return 1;
}
inline void OutSectionStart(const HostOutput& out) {
  if (auto f = Routine<SOOutSectionStartFn>(out, kPosOutSectionStart))
    f(0, 0, 0, out.user1, out.user2);
}
inline void OutFontById(const HostOutput& out, std::uint16_t id) {
  if (auto f = Routine<SOOutFontByIdFn>(out, kPosOutFontById)) f(id, out.user1, out.user2);
}
inline void OutParaSpacing(const HostOutput& out, std::int32_t line, std::int32_t before,
                           std::int32_t after) {
  if (auto f = Routine<SOOutParaSpacingFn>(out, kPosOutParaSpacing))
    f(2, line, before, after, out.user1, out.user2);
}
inline void BeginFontTable(const HostOutput& out) {
  if (auto f = Routine<SOBeginFontTableFn>(out, kPosBeginFontTable)) f(out.user1, out.user2);
}
inline void OutFontEntry(const HostOutput& out, std::uint16_t number, std::uint16_t family,
                         const char* name) {
  if (auto f = Routine<SOOutFontEntryFn>(out, kPosOutFontEntry))
    f(number, family, name, out.user1, out.user2);
}
inline void EndFontTable(const HostOutput& out) {
  if (auto f = Routine<SOEndFontTableFn>(out, kPosEndFontTable)) f(out.user1, out.user2);
}
inline void OutProperty(const HostOutput& out, std::int32_t selector, std::int32_t v1,
                        std::int32_t v2, std::int32_t v3) {
  if (auto f = Routine<SOOutPropertyFn>(out, kPosOutProperty))
    f(selector, v1, v2, v3, out.user1, out.user2);
}

}  // namespace jw
