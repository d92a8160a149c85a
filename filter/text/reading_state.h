// What the text conversion of one document works on, and the operations the entry points call.
#pragma once

#include <cstdint>

#include "filter/storage/block_reader.h"
#include "filter/storage/document_fields.h"
#include "filter/storage/file_buffer.h"
#include "filter/storage/stream_position.h"
#include "filter/text/control_record.h"
#include "filter/text/host_output.h"
#include "filter/text/text_stream.h"

namespace jw {

// The reading of one document, in the order in which it leads the instance: the position the
// host saves, the file window with its stream, the four readers with their states and windows,
// and what the open and the section start learned.
struct ReadingState {
  StreamPosition position;
  FileWindow file;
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
};

// The three parts of the instance the conversion works on.
struct TextContext {
  ReadingState& reading;
  const HostOutput& output;
  SearchMemory& search;
};

// Binds the readers, attaches the window to `stream` and puts the formatting a document starts
// with in place; then opens the document (a JW_RESULT_* code).
std::int32_t OpenForReading(ReadingState& s, HostStream* stream);
// Reports the font table and primes the text and record streams: 0, or -1 when the text
// cannot be read.
std::int32_t StartSection(const TextContext& c);
// Delivers content until the host answers a break with 1.
void ReadPortion(const TextContext& c);
// Completes the position record before the host copies it out.
void NotePosition(ReadingState& s);
// Rebuilds the decode windows from a position record the host copied in: 0, or -1 when the
// host's Seek failed.
std::int32_t RestorePosition(ReadingState& s);

}  // namespace jw
