#include "host/text_extent.h"

#include <memory>

#include "filter/storage/block_io.h"
#include "filter/storage/document_storage.h"
#include "filter/storage/text_header.h"

namespace jw::host {

std::optional<TextExtent> ReadTextExtent(HostStreamBase& stream) {
  // The storage holds its windows inline and points into itself, so it stays in one place.
  auto s = std::make_unique<DocumentStorage>();
  if (OpenDocumentStorage(*s, stream.handle()) != JW_RESULT_OK) return std::nullopt;
  SetFilePosition(s->window, s->document.chainStart);
  if (FindBlock(s->window, s->header, s->document.textStreamId, 1, s->tableReader) == -1)
    return std::nullopt;
  const TextHeaderFields t = ReadTextHeaderFields(s->window, s->tableReader);
  return TextExtent{t.textBlockCount, t.recordBlockCount};
}

}  // namespace jw::host
