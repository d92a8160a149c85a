// Opening a document: the header checks, the chain start, the header table and the table of
// paragraph-format positions.
#pragma once

#include <cstdint>

#include "filter/storage/block_reader.h"
#include "filter/storage/document_fields.h"
#include "filter/storage/file_buffer.h"

namespace jw {

// What the open reads through and fills in. The window must be attached to the stream and the
// two readers bound; formatOffsets is reset here.
struct OpenTarget {
  FileWindow& window;
  BlockHeader& header;
  BlockReader& tableReader;
  BlockReader& formatReader;
  DocumentFields& document;
  FontTableFields& fonts;
  std::uint16_t& initialFontId;  // left alone for version 0, which names none
  // Set once the header table is read, for a host-side reader that wants the page geometry of a
  // document that fails to open after it; null for none.
  bool* headerTableRead;
};

// Marks every paragraph format as having no known position.
void ClearFormatOffsets(DocumentFields& d);

// JW_RESULT_OK when the document is open; JW_RESULT_FAILED when the file is not a document of
// this kind; JW_RESULT_DAMAGED when the header was accepted but the block structure it leads to
// cannot be read. On failure the fields keep what was read up to that point.
std::int32_t OpenDocument(const OpenTarget& target);

}  // namespace jw
