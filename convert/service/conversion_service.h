// The one way a front end converts or identifies a document: jwconvert's workers and the Python
// extension both call these, so a document gets the same outcome, the same limits and the same
// messages whichever of them reads it. The time limit and process isolation are the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "convert/render/format_registry.h"
#include "convert/render/renderer.h"
#include "convert/service/limited_output.h"
#include "convert/service/outcome.h"
#include "host/filter_library.h"
#include "host/host_stream.h"

namespace jw::convert {

// Opens the document's stream; throws host::Error when it cannot.
using StreamOpener = std::function<std::unique_ptr<host::HostStreamBase>()>;

struct ConversionRequest {
  std::string documentName =
      "document";  // starts every message: the path, or what bytes are called
  Format format = Format::kText;
  // The render options but the page, which the service sets from the document and `paper`, and
  // the metadata: the generator, and the date, which is the time of the file the opened stream
  // reads (HostStreamBase::modified), the one place the document's date comes from.
  RenderOptions render;
  // The page height and the top and bottom margins (which documents do not store), and the page
  // used when the document's geometry cannot be a page.
  Paper paper = Paper::kLetter;
  // How the caller's users set the output limit, named when a document is stopped by it.
  std::string limitName = "--max-output";
  // When set, a conversion stopped by the output limit ends through it at once (it does not
  // return) instead of waiting for the filter to come back, which in a document without breaks
  // can be far away.
  std::function<void(const Outcome&)> endNow;
  // The ceiling on the filter's output calls; 0 makes it the output budget. A front end that
  // promises its users a limit on bytes alone sets OutputCallCeiling() of the budget.
  std::uint64_t maxOutputCalls = 0;
  // For a document whose open or section start fails, or whose reading ends early: recover the
  // text its surviving blocks hold (host/salvage.h) instead of failing or writing a part.
  bool salvage = false;
  // Without salvage, ends the message of a damaged document: how this front end's users ask for
  // the salvage ("--salvage recovers what the file still holds"). Empty: no hint.
  std::string salvageHint;
};

// A ceiling on the filter's calls that a document within `budget` bytes of output never meets,
// still proportional to the budget so that memory held back by a renderer stays bounded; 0 for
// no ceiling (a budget of 0, or one too large to scale).
std::uint64_t OutputCallCeiling(std::uint64_t budget);

// Converts the document into `output`, whose budget is the output limit. The limit also caps the
// filter's output calls, since renderers may hold a paragraph back and a document that expands
// without breaks would otherwise grow memory while nothing reaches the budget. A conversion whose
// reading ended before the end of its text (see JudgeReading) is partial: its output
// stands, and its outcome is a damaged document's. Never throws: every failure is an outcome.
Outcome ConvertDocument(const host::FilterLibrary& filter, const StreamOpener& open,
                        LimitedOutput& output, const ConversionRequest& request);

// Converts the document without keeping its output, for the counts of its outcome next to its
// document facts (Outcome::document): what `--info` shows. The output limit still applies.
Outcome DescribeDocumentFile(const host::FilterLibrary& filter, const StreamOpener& open,
                             const ConversionRequest& request, std::uint64_t maxOutput);

// Whether the stream holds a document of this kind, and its layout version. The outcome is ok for
// a document, kNotThisFormat or kDamaged otherwise, kIo when the file cannot be read.
Outcome IdentifyDocument(const host::FilterLibrary& filter, const StreamOpener& open,
                         const std::string& documentName);

}  // namespace jw::convert
