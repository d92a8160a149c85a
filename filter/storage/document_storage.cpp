/*
 * Opens a document in a self-contained record by clearing it, attaching the stream, binding both
 * readers and then running the open.
 */
#include "filter/storage/document_storage.h"

#include <cstring>

#include "filter/storage/block_io.h"
#include "filter/storage/document_open.h"

namespace jw {

std::int32_t OpenDocumentStorage(DocumentStorage& s, HostStream* stream) {
  // Must come first, since the calls below store pointers into this record.
  std::memset(&s, 0, sizeof s);
  AttachFileWindow(s.window, stream);
  BindReader(s.tableReader, s.tableState, s.tableWindow, kTableWindowSize);
  BindReader(s.formatReader, s.formatState, s.formatWindow, kFormatWindowSize);
  ClearFormatOffsets(s.document);
  return OpenDocument({s.window, s.header, s.tableReader, s.formatReader, s.document, s.fonts,
                       s.initialFontId, &s.headerTableRead});
}

}  // namespace jw
