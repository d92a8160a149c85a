#include "tools/jwconvert/outcome_json.h"

#include <cstdint>
#include <string>
#include <vector>

#include "convert/byte_text.h"

namespace jw::jwconvert {

// A message holds the document's name, which need not be UTF-8: it travels as hex, so that the
// parent gets back the very bytes it gave.
nlohmann::json ToJson(const convert::Outcome& outcome) {
  nlohmann::json json = {{"status", convert::StatusName(outcome)},
                         {"errorBytes", convert::HexBytes(outcome.message)},
                         {"layoutVersion", outcome.layoutVersion},
                         {"characters", outcome.characters},
                         {"paragraphs", outcome.paragraphs},
                         {"looksLike", outcome.looksLike},
                         {"pageBreaks", outcome.pageBreaks},
                         {"warnings", outcome.warnings},
                         {"textBlocksRead", outcome.textBlocksRead},
                         {"textBlocks", outcome.textBlocks},
                         {"blocksUsed", outcome.blocksUsed},
                         {"blocksSkipped", outcome.blocksSkipped}};
  if (outcome.document) json["document"] = convert::DocumentInfoRecord(*outcome.document);
  return json;
}

convert::Outcome OutcomeFromJson(const nlohmann::json& json) {
  convert::Outcome o;
  // A missing status counts as an unknown one, which ErrorForStatus() takes for an I/O error.
  o.error = convert::ErrorForStatus(json.value("status", ""));
  o.message = convert::BytesFromHex(json.value("errorBytes", "")).value_or("");
  o.looksLike = json.value("looksLike", "");
  o.layoutVersion = json.value("layoutVersion", -1);
  o.characters = json.value("characters", std::uint64_t{0});
  o.paragraphs = json.value("paragraphs", std::uint64_t{0});
  o.pageBreaks = json.value("pageBreaks", std::uint64_t{0});
  o.warnings = json.value("warnings", std::vector<std::string>{});
  if (const auto d = json.find("document"); d != json.end() && d->is_object())
    o.document = convert::DocumentInfoFromRecord(*d);
  o.completeness = convert::CompletenessForStatus(json.value("status", ""));
  o.textBlocksRead = json.value("textBlocksRead", 0);
  o.textBlocks = json.value("textBlocks", 0);
  o.blocksUsed = json.value("blocksUsed", 0);
  o.blocksSkipped = json.value("blocksSkipped", 0);
  return o;
}

}  // namespace jw::jwconvert
