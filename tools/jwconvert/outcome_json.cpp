#include "tools/jwconvert/outcome_json.h"

#include <cstdint>
#include <string>

namespace jw::jwconvert {

nlohmann::json ToJson(const convert::Outcome& outcome) {
  return {{"status", convert::StatusName(outcome)}, {"error", outcome.message},
          {"layoutVersion", outcome.layoutVersion}, {"characters", outcome.characters},
          {"paragraphs", outcome.paragraphs},       {"textBlocksRead", outcome.textBlocksRead},
          {"textBlocks", outcome.textBlocks},       {"blocksUsed", outcome.blocksUsed},
          {"blocksSkipped", outcome.blocksSkipped}};
}

convert::Outcome OutcomeFromJson(const nlohmann::json& json) {
  convert::Outcome o;
  // A missing status counts as an unknown one, which ErrorForStatus() takes for an I/O error.
  o.error = convert::ErrorForStatus(json.value("status", ""));
  o.message = json.value("error", "");
  o.layoutVersion = json.value("layoutVersion", -1);
  o.characters = json.value("characters", std::uint64_t{0});
  o.paragraphs = json.value("paragraphs", std::uint64_t{0});
  o.completeness = convert::CompletenessForStatus(json.value("status", ""));
  o.textBlocksRead = json.value("textBlocksRead", 0);
  o.textBlocks = json.value("textBlocks", 0);
  o.blocksUsed = json.value("blocksUsed", 0);
  o.blocksSkipped = json.value("blocksSkipped", 0);
  return o;
}

}  // namespace jw::jwconvert
