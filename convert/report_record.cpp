/*
 * Turns the outcome of one document into a JSON object and prints it on one line. Unknown values
 * are written as null rather than left out; only the block counts appear or not, depending on how
 * complete the conversion was.
 */
#include "convert/report_record.h"

#include <cmath>

namespace jw::convert {
namespace {

nlohmann::json ErrorText(const Outcome& outcome) {
  return outcome.ok() ? nlohmann::json(nullptr) : nlohmann::json(outcome.message);
}

nlohmann::json LayoutVersionOrNull(int layoutVersion) {
  return layoutVersion < 0 ? nlohmann::json(nullptr) : nlohmann::json(layoutVersion);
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
  // Keeps three decimals: 12.34567 becomes 12345.67, is rounded to 12346 and is written as 12.346.
  line["milliseconds"] = std::round(outcome.milliseconds * 1000) / 1000;
  if (outcome.completeness == Completeness::kPartial) {
    line["textBlocksRead"] = outcome.textBlocksRead;
    line["textBlocks"] = outcome.textBlocks;
  } else if (outcome.completeness == Completeness::kSalvaged) {
    line["blocksUsed"] = outcome.blocksUsed;
    line["blocksSkipped"] = outcome.blocksSkipped;
  }
  return line;
}

nlohmann::json IdentificationRecord(const std::string& path, const Outcome& outcome) {
  nlohmann::json line;
  line["path"] = path;
  line["status"] = StatusName(outcome);
  line["format"] = outcome.ok() ? nlohmann::json("JustWrite/Q&A Write") : nlohmann::json();
  // A file of another format gets null here, even if the outcome holds a version number.
  line["layoutVersion"] = LayoutVersionOrNull(
      outcome.error == host::ErrorCategory::kNotThisFormat ? -1 : outcome.layoutVersion);
  line["error"] = ErrorText(outcome);
  return line;
}

std::string JsonLine(const nlohmann::json& record) {
  // An indent of -1 keeps the record on one line. By default dump() throws on invalid UTF-8, which
  // a path may hold; here such bytes become U+FFFD.
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace jw::convert
