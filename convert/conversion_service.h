// The one way a front end converts or identifies a document: jwconvert's workers and the Python
// extension both call these, so a document gets the same outcome, the same limits and the same
// messages whichever of them reads it. The time limit and process isolation are the caller's.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "convert/format_registry.h"
#include "convert/limited_output.h"
#include "convert/outcome.h"
#include "convert/renderer.h"
#include "host/filter_library.h"
#include "host/host_stream.h"

namespace jw::convert {

// Opens the document's stream; throws host::Error when it cannot.
using StreamOpener = std::function<std::unique_ptr<host::HostStreamBase>()>;

struct ConversionRequest {
  std::string documentName =
      "document";  // starts every message: the path, or what bytes are called
  Format format = Format::kText;
  RenderOptions render;
  // How the caller's users set the output limit, named when a document is stopped by it.
  std::string limitName = "--max-output";
  // When set, a conversion stopped by the output limit ends through it at once (it does not
  // return) instead of waiting for the filter to come back, which in a document without breaks
  // can be far away.
  std::function<void(const Outcome&)> endNow;
  // For a document whose open or section start fails, or whose reading ends early: recover the
  // text its surviving blocks hold (host/salvage.h) instead of failing or writing a part.
  bool salvage = false;
};

// Converts the document into `output`, whose budget is the output limit. The limit also caps the
// filter's output calls, since renderers may hold a paragraph back and a document that expands
// without breaks would otherwise grow memory while nothing reaches the budget. A conversion whose
// reading ended before both index tables of the text header were used up is partial: its output
// stands, and its outcome is a damaged document's. Never throws: every failure is an outcome.
Outcome ConvertDocument(const host::FilterLibrary& filter, const StreamOpener& open,
                        LimitedOutput& output, const ConversionRequest& request);

// Whether the stream holds a document of this kind, and its layout version. The outcome is ok for
// a document, kNotThisFormat or kDamaged otherwise, kIo when the file cannot be read.
Outcome IdentifyDocument(const host::FilterLibrary& filter, const StreamOpener& open,
                         const std::string& documentName);

}  // namespace jw::convert
