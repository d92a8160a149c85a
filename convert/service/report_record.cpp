/*
 * Builds the JSON objects that describe a document, one for a conversion and one for an
 * identification, and turns such an object into a single line of text. Both builders share the
 * helpers that write null for an absent error or version and add hex bytes for names that are not
 * UTF-8. File facts are gathered separately by InputFileFacts and handed in, so building a record
 * does not look at the disk.
 */
#include "convert/service/report_record.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cmath>

#include "convert/service/byte_text.h"
#include "host/file_kind.h"

namespace jw::convert {
namespace {

// Success is judged by the error category, so a message left in a converted outcome is not
// reported.
nlohmann::json ErrorText(const Outcome& outcome) {
  return outcome.ok() ? nlohmann::json(nullptr) : nlohmann::json(outcome.message);
}

// Negative stands for no version, as in the Outcome default of -1; version 0 is still written as a
// number.
nlohmann::json LayoutVersionOrNull(int layoutVersion) {
  return layoutVersion < 0 ? nlohmann::json(nullptr) : nlohmann::json(layoutVersion);
}

// A name that is not UTF-8 cannot be a JSON string as it is; its bytes go beside it, so that a
// reader of the report can still find the file.
void AddPathBytes(nlohmann::json& line, const std::string& path, const char* key = "pathBytes") {
  if (!IsValidUtf8(path)) line[key] = HexBytes(path);
}

}  // namespace

ReportedFile InputFileFacts(const std::string& path) {
  ReportedFile facts;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file gives the facts of the file it points
  // to. On failure or for another kind of file both fields stay unset.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return facts;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.modified = host::FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                  static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  return facts;
}

nlohmann::json ReportRecord(const std::string& path, const Outcome& outcome,
                            const ReportedFile& file) {
  // Starts as null and becomes an object at the first key. The library's default object sorts its
  // keys, so the order of these assignments does not show in the output.
  nlohmann::json line;
  line["path"] = path;
  line["status"] = StatusName(outcome);
  line["error"] = ErrorText(outcome);
  line["layoutVersion"] = LayoutVersionOrNull(outcome.layoutVersion);
  line["characters"] = outcome.characters;
  line["paragraphs"] = outcome.paragraphs;
  // Rounds to three decimals: 12.34567 becomes 12345.67, then 12346, then 12.346.
  line["milliseconds"] = std::round(outcome.milliseconds * 1000) / 1000;
  AddPathBytes(line, path);
  line["pageBreaks"] = outcome.pageBreaks;
  line["document"] =
      outcome.document ? DocumentInfoRecord(*outcome.document) : nlohmann::json(nullptr);
  // The time the conversion read, which its date fields show, before a later look at the file.
  line["modified"] = ModifiedRecord(outcome.modified ? outcome.modified : file.modified);
  line["size"] = file.size ? nlohmann::json(*file.size) : nlohmann::json(nullptr);
  line["output"] = file.output ? nlohmann::json(*file.output) : nlohmann::json(nullptr);
  if (file.output) AddPathBytes(line, *file.output, "outputBytes");
  line["warnings"] = outcome.warnings;
  if (outcome.trailingTextBytes != 0) line["trailingTextBytes"] = outcome.trailingTextBytes;
  // The block counts are written only for the state that gives them meaning, so a complete
  // document does not show zeros that look like measurements.
  if (outcome.completeness == Completeness::kPartial) {
    line["textBlocksRead"] = outcome.textBlocksRead;
    line["textBlocks"] = outcome.textBlocks;
  } else if (outcome.completeness == Completeness::kSalvaged) {
    line["blocksUsed"] = outcome.blocksUsed;
    line["blocksSkipped"] = outcome.blocksSkipped;
    line["textBlocksFormatted"] = outcome.textBlocksFormatted;
  }
  return line;
}

nlohmann::json IdentificationRecord(const std::string& path, const Outcome& outcome) {
  nlohmann::json line;
  line["path"] = path;
  line["status"] = StatusName(outcome);
  line["format"] = outcome.ok() ? nlohmann::json("JustWrite/Q&A Write") : nlohmann::json();
  if (outcome.ok())
    line["mimeType"] =
        fmt::format("{}; version={}", host::kDocumentMimeType, outcome.layoutVersion);
  // The version is dropped for a file of another format even if the outcome holds one. An outcome
  // without an error compares unequal to the category and keeps its version.
  line["layoutVersion"] = LayoutVersionOrNull(
      outcome.error == host::ErrorCategory::kNotThisFormat ? -1 : outcome.layoutVersion);
  line["error"] = ErrorText(outcome);
  if (!outcome.looksLike.empty()) line["looksLike"] = outcome.looksLike;
  AddPathBytes(line, path);
  return line;
}

// Indent -1 puts everything on one line, and false leaves non-ASCII text unescaped. With the
// replace handler a bad byte in a path becomes U+FFFD; the default handler would throw. The
// original bytes then survive only in the hex fields.
std::string JsonLine(const nlohmann::json& record) {
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace jw::convert
