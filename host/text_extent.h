// How far a document's text reaches by its text header, read through the storage library: what a
// conversion must have read to be complete.
#pragma once

#include <optional>

#include "host/host_stream.h"

namespace jw::host {

struct TextExtent {
  int textBlockCount = 0;
  int recordBlockCount = 0;
};

// Nothing when the document does not open or has no text header; the stream's position moves.
std::optional<TextExtent> ReadTextExtent(HostStreamBase& stream);

}  // namespace jw::host
