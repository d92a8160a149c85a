// Carries an outcome from a worker process to its parent: one JSON object.
#pragma once

#include <nlohmann/json.hpp>

#include "convert/outcome.h"

namespace jw::jwconvert {

nlohmann::json ToJson(const convert::Outcome& outcome);
convert::Outcome OutcomeFromJson(const nlohmann::json& json);

}  // namespace jw::jwconvert
