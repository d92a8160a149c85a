// The JSON records the front ends write about a document: the line of a conversion report and the
// line of an identification. Both name the document by its path as given.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "convert/service/outcome.h"

namespace jw::convert {

// {path, status, error, layoutVersion, characters, paragraphs, milliseconds, pageBreaks, document,
// modified, warnings}; error is null for a converted document, layoutVersion null when the file has
// none, document (see DocumentInfoRecord) null unless the file opened as a document, modified (see
// ModifiedRecord) null when the document came from no file or was not read. A partial
// conversion adds textBlocksRead and textBlocks, a salvaged one blocksUsed and blocksSkipped; a
// document with bytes after its last record's run, which are not converted, trailingTextBytes.
nlohmann::json ReportRecord(const std::string& path, const Outcome& outcome);

// {path, status, format, layoutVersion, error}; format is null for anything but a document, and
// layoutVersion null unless the file is one of this kind (a damaged document keeps its version).
nlohmann::json IdentificationRecord(const std::string& path, const Outcome& outcome);

// A record as one line of text, without its newline: compact, keys in order. Paths are bytes, so
// invalid UTF-8 is replaced rather than refused.
std::string JsonLine(const nlohmann::json& record);

}  // namespace jw::convert
