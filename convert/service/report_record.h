// The JSON records the front ends write about a document: the line of a conversion report and the
// line of an identification. Both name the document by its path as given.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "convert/service/outcome.h"
#include "host/file_time.h"

namespace jw::convert {

// What the front end knows of a reported document besides its outcome, for an archive's record
// of where each output went and what each input was.
struct ReportedFile {
  // The file the output was written to, named as the front end named it (the -o directory joined
  // with the path below it); none for standard output, or when no output was kept.
  std::optional<std::string> output;
  // Bytes of the input: the file's size, or what was read of standard input or a pipe.
  std::optional<std::uint64_t> size;
  // The input file's modification time, for an outcome that did not read one (a file that is not
  // a document, or was skipped or refused).
  std::optional<host::FileTime> modified;
};

// The size and modification time of the regular file at `path`; neither for anything else (a
// pipe, a device, standard input, a file that cannot be looked at).
ReportedFile InputFileFacts(const std::string& path);

// {path, status, error, layoutVersion, characters, paragraphs, milliseconds, pageBreaks, document,
// modified, size, output, warnings}; error is null for a converted document, layoutVersion null
// when the file has none, document (see DocumentInfoRecord) null unless the file opened as a
// document, modified (see ModifiedRecord; the outcome's, else the file's) and size null when the
// input is no file that could be looked at, output null unless `file` names one. A partial
// conversion adds textBlocksRead and textBlocks, a salvaged one blocksUsed and blocksSkipped; a
// document with bytes after its last record's run, which are not converted, trailingTextBytes;
// a path or output that is not UTF-8, pathBytes or outputBytes (hex).
nlohmann::json ReportRecord(const std::string& path, const Outcome& outcome,
                            const ReportedFile& file = {});

// {path, status, format, layoutVersion, error}; format is null for anything but a document, and
// layoutVersion null unless the file is one of this kind (a damaged document keeps its version).
nlohmann::json IdentificationRecord(const std::string& path, const Outcome& outcome);

// A record as one line of text, without its newline: compact, keys in order. Paths are bytes, so
// invalid UTF-8 is replaced rather than refused.
std::string JsonLine(const nlohmann::json& record);

}  // namespace jw::convert
