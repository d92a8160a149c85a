/*
 * Maps an outcome to an exit code and a status word, and turns it into JSON and back. The error
 * category travels as its name, which CategoryFromName() looks up again on the receiving side. The
 * milliseconds are not sent, so a rebuilt outcome has 0 there.
 */
#include "tools/jwconvert/outcome.h"

#include <array>

namespace jw::jwconvert {
namespace {
// Least severe first. The codes' own values do not give this order: 1 (I/O) ranks 4 and 4
// (damaged) ranks 2, so MoreSevere(1, 4) is 1.
constexpr std::array<int, 6> kSeverityOrder = {
    kExitOk, kExitNotThisFormat, kExitDamaged, kExitLimit, kExitIo, kExitUsage};
int Rank(int code) {
  for (std::size_t i = 0; i < kSeverityOrder.size(); ++i)
    if (kSeverityOrder[i] == code) return static_cast<int>(i);
  // A code not in the table outranks those in it, so MoreSevere() keeps it.
  return static_cast<int>(kSeverityOrder.size());
}

std::optional<host::ErrorCategory> CategoryFromName(const std::string& name) {
  // A category left out of this list would come back from JSON as kIo.
  for (auto c : {host::ErrorCategory::kNotThisFormat, host::ErrorCategory::kDamaged,
                 host::ErrorCategory::kLimitExceeded, host::ErrorCategory::kIo}) {
    if (host::CategoryName(c) == name) return c;
  }
  return std::nullopt;
}
}  // namespace

int ExitCodeFor(const Outcome& outcome) {
  if (!outcome.error) return kExitOk;
  switch (*outcome.error) {
    case host::ErrorCategory::kNotThisFormat:
      return kExitNotThisFormat;
    case host::ErrorCategory::kDamaged:
      return kExitDamaged;
    case host::ErrorCategory::kLimitExceeded:
      return kExitLimit;
    case host::ErrorCategory::kIo:
      return kExitIo;
  }
  return kExitIo;
}

int MoreSevere(int a, int b) { return Rank(a) >= Rank(b) ? a : b; }

std::string StatusName(const Outcome& outcome) {
  return outcome.error ? std::string(host::CategoryName(*outcome.error)) : "ok";
}

nlohmann::json ToJson(const Outcome& outcome) {
  return {{"status", StatusName(outcome)},
          {"error", outcome.message},
          {"layoutVersion", outcome.layoutVersion},
          {"characters", outcome.characters},
          {"paragraphs", outcome.paragraphs}};
}

Outcome OutcomeFromJson(const nlohmann::json& json) {
  Outcome o;
  const std::string status = json.value("status", "io-error");
  // A missing or unknown status becomes an I/O error, never a success.
  if (status != "ok") o.error = CategoryFromName(status).value_or(host::ErrorCategory::kIo);
  o.message = json.value("error", "");
  o.layoutVersion = json.value("layoutVersion", -1);
  o.characters = json.value("characters", std::uint64_t{0});
  o.paragraphs = json.value("paragraphs", std::uint64_t{0});
  return o;
}

}  // namespace jw::jwconvert
