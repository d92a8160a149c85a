// The host's output routines, registered by ID, and the typed calls the filter makes of them.
#pragma once

#include <jwfilter/host_abi.h>

#include <cstdint>

namespace jw {

inline constexpr int kOutputRoutinePositions = 145;

struct OutputRoutines {
  void* positions[kOutputRoutinePositions];
};
static_assert(sizeof(OutputRoutines) == 145 * 8);

// Position of an output routine ID, or -1 for an ID that owns none (119, 120, out of range).
int OutputRoutinePosition(int id);

// Position of each routine the filter calls.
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

}  // namespace jw

extern "C" void SODummy(void);
