#include "convert/service/report_record.h"

#include <fmt/format.h>

#include <cmath>

#include "convert/service/byte_text.h"
#include "host/file_kind.h"

namespace jw::convert {
namespace {

nlohmann::json ErrorText(const Outcome& outcome) {
  return outcome.ok() ? nlohmann::json(nullptr) : nlohmann::json(outcome.message);
}

nlohmann::json LayoutVersionOrNull(int layoutVersion) {
  return layoutVersion < 0 ? nlohmann::json(nullptr) : nlohmann::json(layoutVersion);
}

// A name that is not UTF-8 cannot be a JSON string as it is; its bytes go beside it, so that a
// reader of the report can still find the file.
void AddPathBytes(nlohmann::json& line, const std::string& path) {
  if (!IsValidUtf8(path)) line["pathBytes"] = HexBytes(path);
}

}  // namespace

nlohmann::json ReportRecord(const std::string& path, const Outcome& outcome) {
  nlohmann::json line;
  line["path"] = path;
  line["status"] = StatusName(outcome);
  line["error"] = ErrorText(outcome);
  line["layoutVersion"] = LayoutVersionOrNull(outcome.layoutVersion);
  line["characters"] = outcome.characters;
  line["paragraphs"] = outcome.paragraphs;
  line["milliseconds"] = std::round(outcome.milliseconds * 1000) / 1000;
  AddPathBytes(line, path);
  line["pageBreaks"] = outcome.pageBreaks;
  line["document"] =
      outcome.document ? DocumentInfoRecord(*outcome.document) : nlohmann::json(nullptr);
  line["modified"] = ModifiedRecord(outcome);
  line["warnings"] = outcome.warnings;
  if (outcome.trailingTextBytes != 0) line["trailingTextBytes"] = outcome.trailingTextBytes;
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
  line["layoutVersion"] = LayoutVersionOrNull(
      outcome.error == host::ErrorCategory::kNotThisFormat ? -1 : outcome.layoutVersion);
  line["error"] = ErrorText(outcome);
  if (!outcome.looksLike.empty()) line["looksLike"] = outcome.looksLike;
  AddPathBytes(line, path);
  return line;
}

std::string JsonLine(const nlohmann::json& record) {
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace jw::convert
