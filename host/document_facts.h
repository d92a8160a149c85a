// What a document says about itself, read host-side through the document probe (the same code the
// filter opens documents with): its layout version, page geometry, default tab interval and the
// names in its font table. The filter reports none of these through its output calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/document_probe.h"
#include "host/host_stream.h"

namespace jw::host {

struct DocumentFacts {
  int layoutVersion = -1;
  // As stored in the header table, in twips; not checked (see convert/render/page_layout.h).
  std::int32_t pageWidth = 0;
  std::int32_t leftMargin = 0;
  std::int32_t rightMargin = 0;
  std::int32_t defaultTabInterval = 0;
  // Bytes of the document's code page, in font table order; empty without a font table.
  std::vector<std::string> fontNames;
};

// The facts of the document in `stream`, or nullopt when the stream does not open as a document
// of this kind. With `damagedToo`, a damaged document whose open fails after its header table was
// read still gives what it read: the version, the page geometry, the tab interval and the font
// names where the font table is found. Moves the stream's position, as LayoutVersion() does.
std::optional<DocumentFacts> ReadDocumentFacts(HostStreamBase& stream, bool damagedToo = false);
// The same, from a document already opened.
std::optional<DocumentFacts> ReadDocumentFacts(DocumentProbe& probe, bool damagedToo = false);

}  // namespace jw::host
