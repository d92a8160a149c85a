// The per-document record the host holds as an opaque pointer. Hosts rely on the offsets of the
// routine table, the user words and the self-reference, and copy the position record at its
// start; the reading state fills the room in front of the routine table, and the filter's own
// bookkeeping follows the self-reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/storage/host_visible_layout.h"
#include "filter/text/reading_state.h"

namespace jw {

inline constexpr std::size_t kOutputRoutinesOffset = 2560;

// How far the host has brought the document: the reading entry points need an open and the read
// a section start before them, and a host that calls them out of turn gets a failed answer (a
// read, the end of the document) instead of a reading through a stream it never gave.
enum class Stage : std::uint8_t { kNotOpen = 0, kOpen, kSectionStarted };

struct FilterInstance {
  ReadingState reading;
  // Free room up to the routine table; sized by the reading state in front of it.
  std::uint8_t reservedBeforeRoutines[kOutputRoutinesOffset - sizeof(ReadingState)];
  HostOutput output;
  FilterInstance* self;  // the allocation, released by VwFreeProc
  SearchMemory search;
  Stage stage;  // zero, kNotOpen, as VwAllocProc hands the instance out
};

static_assert(offsetof(FilterInstance, reading) == 0);
static_assert(offsetof(ReadingState, position) == 0);
static_assert(offsetof(FilterInstance, output) == kOutputRoutinesOffset);
static_assert(offsetof(HostOutput, routines) == 0);
static_assert(!kHostVisibleLayout ||
              offsetof(FilterInstance, output) + offsetof(HostOutput, user1) == 3720);
static_assert(!kHostVisibleLayout ||
              offsetof(FilterInstance, output) + offsetof(HostOutput, user2) == 3728);
static_assert(!kHostVisibleLayout || offsetof(FilterInstance, self) == 3736);

// The record of VwLocalUp, held by the host as an opaque handle.
struct LocalRecord {
  std::uint64_t first;
  std::uint64_t second;
  std::uint64_t third;
  std::uint64_t hostWord;
  LocalRecord* self;
  void* workBuffer;
  std::uint32_t workBufferSize;
};
static_assert(offsetof(LocalRecord, self) == 32);
static_assert(!kHostVisibleLayout || offsetof(LocalRecord, workBuffer) == 40);
static_assert(!kHostVisibleLayout || offsetof(LocalRecord, workBufferSize) == 48);

inline FilterInstance& Instance(void* p) { return *static_cast<FilterInstance*>(p); }

inline TextContext ContextOf(FilterInstance& in) { return {in.reading, in.output, in.search}; }

}  // namespace jw
