// A document's storage opened on its own, without a filter instance: for host-side programs that
// want what the open reads (version, page geometry, stream ids, the font table's place) or the
// blocks themselves, through the same code the filter reads with.
#pragma once

#include <cstdint>

#include "filter/storage/block_reader.h"
#include "filter/storage/document_fields.h"
#include "filter/storage/file_buffer.h"

namespace jw {

// The readers point into the record itself: open it where it stays, and do not copy it.
struct DocumentStorage {
  FileWindow window;
  BlockHeader header;
  BlockReader tableReader;
  BlockReader formatReader;
  BlockReaderState tableState;
  BlockReaderState formatState;
  std::uint8_t tableWindow[kTableWindowSize];
  std::uint8_t formatWindow[kFormatWindowSize];
  DocumentFields document;
  FontTableFields fonts;
  std::uint16_t initialFontId;
  bool headerTableRead;  // the open got as far as the header table, even if it failed later
};

// Attaches the storage to `stream` and opens the document: JW_RESULT_OK, JW_RESULT_FAILED (not a
// document of this kind) or JW_RESULT_DAMAGED, exactly as the filter's open answers. Afterwards
// the table reader may be used to read other blocks, from any file position. A failed open keeps
// what it read before it failed (see headerTableRead).
std::int32_t OpenDocumentStorage(DocumentStorage& storage, HostStream* stream);

}  // namespace jw
