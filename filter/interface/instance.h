// The per-document record: everything the filter knows about one open document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/interface/output_routines.h"
#include "filter/storage/block_reader.h"
#include "filter/storage/document_fields.h"
#include "filter/storage/file_buffer.h"
#include "filter/storage/stream_position.h"
#include "filter/text/control_record.h"

namespace jw {

inline constexpr std::size_t kOutputRoutinesOffset = 2560;

struct FilterInstance {
  StreamPosition position;
  FileBuffer fileBuffer;
  void* hostStream;  // HostStream*, stored afresh by open, read and seek
  BlockReader formatReader;
  BlockReader tableReader;
  BlockReader textReader;
  BlockReader recordReader;
  BlockReaderState formatState;
  BlockReaderState tableState;
  std::uint8_t formatWindow[kFormatWindowSize];
  std::uint8_t tableWindow[kTableWindowSize];
  std::uint8_t textWindow[kTextWindowSize];
  std::uint8_t recordWindow[kRecordWindowSize];
  BlockHeader blockHeader;      // the header read last
  ControlRecord controlRecord;  // the control record read last
  DocumentFields document;
  TextStreamFields textStream;
  ParagraphFormat format;  // the paragraph format loaded last
  FontTableFields fonts;
  // Free room up to the routine table, whose offset hosts rely on; the assertions below keep
  // it exact whenever a component changes.
  std::uint8_t reservedBeforeRoutines[16];
  OutputRoutines outputRoutines;
  std::uint64_t user1;
  std::uint64_t user2;
  FilterInstance* self;  // the allocation, released by VwFreeProc
  // Implementation state of its own, which hosts never see, follows here.
  std::int64_t fuzzWorkLeft;      // fuzzing builds only: see filter/storage/work_budget.h
  BlockSearchHint textHint;       // the text block the TextReader was last primed on
  BlockSearchHint recordHint;     // the record block the RecordReader was last primed on
  TableBookmark textIndexMark;    // the table reader after reading a text index entry
  TableBookmark recordIndexMark;  // the table reader after reading a record index entry
};

static_assert(offsetof(FilterInstance, position) == 0);
static_assert(offsetof(FilterInstance, outputRoutines) == kOutputRoutinesOffset);
static_assert(offsetof(FilterInstance, user1) == 3720);
static_assert(offsetof(FilterInstance, user2) == 3728);
static_assert(offsetof(FilterInstance, self) == 3736);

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
static_assert(offsetof(LocalRecord, workBuffer) == 40);
static_assert(offsetof(LocalRecord, workBufferSize) == 48);

inline FilterInstance& Instance(void* p) { return *static_cast<FilterInstance*>(p); }

}  // namespace jw
