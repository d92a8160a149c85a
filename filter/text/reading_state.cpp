// Opening a document for reading, and the position the host saves and restores.
#include "filter/text/reading_state.h"

#include "filter/storage/block_io.h"
#include "filter/storage/document_open.h"
#include "filter/text/text_ops.h"

namespace jw {

// Sets up the readers of a document and carries its reading position to and from `s.position`. The
// text and record reader states sit inside that record, so a copy of it takes them along, and
// NotePosition adds the offsets and control record kept elsewhere. RestorePosition relies on the
// readers OpenForReading has bound.
std::int32_t OpenForReading(ReadingState& s, HostStream* stream) {
  AttachFileWindow(s.file, stream);
  BindReader(s.formatReader, s.formatState, s.formatWindow, kFormatWindowSize);
  BindReader(s.tableReader, s.tableState, s.tableWindow, kTableWindowSize);
  BindReader(s.textReader, s.position.textState, s.textWindow, kTextWindowSize);
  BindReader(s.recordReader, s.position.recordState, s.recordWindow, kRecordWindowSize);
  ClearFormatOffsets(s.document);
  s.position.charHeight = 24;
  s.position.formatNumber = 0;
  s.position.attributeBits = 0;
  SetDefaultFormat(s.format);
  return OpenDocument({s.file, s.blockHeader, s.tableReader, s.formatReader, s.document, s.fonts,
                       s.position.currentFontId, nullptr});
}

void NotePosition(ReadingState& s) {
  s.position.textOffset = ReaderOffset(s.textReader);
  s.position.recordOffset = ReaderOffset(s.recordReader);
  // The record in force decides what a text code 5 later in its run means.
  s.position.recordType = s.controlRecord.type;
  s.position.recordValue = s.controlRecord.value;
}

std::int32_t RestorePosition(ReadingState& s) {
  StreamPosition& pos = s.position;
  // Both readers share one file window, so each rebuild directly follows the seek to its own
  // reader's file position.
  if (SetFilePosition(s.file, pos.textState.filePosition) != 0) return -1;
  RebuildReaderWindow(s.file, s.textReader, pos.textOffset);
  if (SetFilePosition(s.file, pos.recordState.filePosition) != 0) return -1;
  RebuildReaderWindow(s.file, s.recordReader, pos.recordOffset);
  s.controlRecord.type = pos.recordType;
  s.controlRecord.value = pos.recordValue;
  // A loaded format that already has the saved number is kept; with 3 loaded and 5 saved, 5 is
  // loaded.
  if (s.format.number != pos.formatNumber) LoadParagraphFormat(s);
  return 0;
}

}  // namespace jw
