/*
 * Turns what a document probe has read into a plain record of facts: header fields are copied,
 * font names are read on demand, and the stream overload merely builds a temporary probe first.
 */
#include "host/document_facts.h"

#include "host/document_probe.h"

namespace jw::host {

std::optional<DocumentFacts> ReadDocumentFacts(DocumentProbe& probe, bool damagedToo) {
  const bool damagedButRead =
      damagedToo && probe.openResult() == JW_RESULT_DAMAGED && probe.headerTableRead();
  // Any other failed open gives nullopt, even with damagedToo set.
  if (!probe.opened() && !damagedButRead) return std::nullopt;
  const HeaderFields& h = probe.header();
  DocumentFacts facts;
  facts.layoutVersion = h.layoutVersion;
  facts.pageWidth = h.pageWidth;
  facts.leftMargin = h.leftMargin;
  facts.rightMargin = h.rightMargin;
  facts.defaultTabInterval = h.defaultTabInterval;
  facts.fontNames = probe.FontNames();
  return facts;
}

std::optional<DocumentFacts> ReadDocumentFacts(HostStreamBase& stream, bool damagedToo) {
  DocumentProbe probe(stream);
  return ReadDocumentFacts(probe, damagedToo);
}

}  // namespace jw::host
