// What became of one document, and the policy every front end applies to it: its status word,
// its exit code, and which exit code a batch of documents ends with.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/service/document_info.h"
#include "host/error.h"
#include "host/file_time.h"

namespace jw::convert {

enum ExitCode : int {
  kExitOk = 0,
  kExitIo = 1,
  kExitUsage = 2,
  kExitNotThisFormat = 3,
  kExitDamaged = 4,
  kExitLimit = 5,
};

// Whether the output holds the whole document. A partial or salvaged one is still written, since
// it holds all that could be read, but it is a damaged document's (error kDamaged), never ok.
enum class Completeness {
  kComplete,  // converted, or failed with no output
  kPartial,   // the reading ended before the end of the text
  kSalvaged,  // the text came from the blocks a scan of the file found
};

struct Outcome {
  std::optional<host::ErrorCategory> error;  // none: converted
  std::string message;                       // the error, for a person
  int layoutVersion = -1;                    // host::LayoutVersion() of the file
  std::uint64_t characters = 0;
  std::uint64_t paragraphs = 0;
  double milliseconds = 0;
  // For a file that is not a document: the other format it is recognisably in ("ole2", "zip",
  // "pdf", "rtf", "elf", "pe"), or empty.
  std::string looksLike;
  std::uint64_t pageBreaks = 0;
  std::optional<DocumentInfo> document;  // what the document says of itself, once it opens
  // When the document's file was last written, once it is read; none for a document that came
  // from no file (standard input, a pipe, bytes).
  std::optional<host::FileTime> modified;
  std::vector<std::string> warnings;  // what the conversion replaced, for a person
  Completeness completeness = Completeness::kComplete;
  int textBlocksRead = 0;  // partial: text blocks read before the text ended
  int textBlocks = 0;      // partial: text blocks the text header lists
  int blocksUsed = 0;      // salvaged: blocks the output came from
  int blocksSkipped = 0;   // salvaged: blocks found that gave nothing to it
  // salvaged: the text block up to which the text kept its formatting (the filter read it), 0
  // when all of it is plain
  int textBlocksFormatted = 0;
  // Bytes of the character stream after the last record's run. They belong to no record (in a
  // file an editor wrote they can be text its author deleted), so they are not converted.
  std::uint64_t trailingTextBytes = 0;

  bool ok() const noexcept { return !error.has_value(); }
  // Whether there is output to keep: the document's, whole or as much of it as was read.
  bool hasOutput() const noexcept { return ok() || completeness != Completeness::kComplete; }
  static Outcome Failed(host::ErrorCategory category, std::string message) {
    Outcome o;
    o.error = category;
    o.message = std::move(message);
    return o;
  }
};

// The outcome of a step that threw `error` (which must be set) while reading the document named
// `documentName`: a host::Error keeps its category and message, running out of memory is over a
// limit, anything else derived from std::exception is an I/O error. Other exceptions go on.
Outcome FailedOutcome(std::exception_ptr error, const std::string& documentName);
// What running out of memory is reported as: the memory limit of this process when it has one.
std::string OutOfMemoryMessage(const std::string& documentName);
// The same without the name in front.
std::string OutOfMemoryReason();

int ExitCodeFor(std::optional<host::ErrorCategory> error);
inline int ExitCodeFor(const Outcome& outcome) { return ExitCodeFor(outcome.error); }
// The more severe of two exit codes: usage over I/O errors over limits over damage over wrong
// type.
int MoreSevere(int a, int b);

// What the exit codes mean, for help text: "Exit status: 0 all converted; ... (1, then 5, 4, 3)."
std::string ExitStatusHelp();

// The status word of the reports: "ok", "partial", "salvaged", or the name of the error's
// category.
std::string StatusName(const Outcome& outcome);
// The error a status word stands for; none for "ok". A word no status has counts as an I/O error.
std::optional<host::ErrorCategory> ErrorForStatus(std::string_view status);
// The completeness a status word stands for.
Completeness CompletenessForStatus(std::string_view status);

}  // namespace jw::convert
