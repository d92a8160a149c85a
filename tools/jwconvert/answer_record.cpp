#include "tools/jwconvert/answer_record.h"

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "convert/document_info.h"

namespace jw::jwconvert {
namespace {

// Both ends are the same program, so the record is in the machine's own byte order.
struct Header {
  char then;
  std::uint8_t error;         // 0: converted; otherwise 1 + the host::ErrorCategory
  std::uint8_t completeness;  // convert::Completeness
  std::uint8_t reserved;
  std::int32_t layoutVersion;
  std::uint64_t characters;
  std::uint64_t paragraphs;
  std::uint64_t pageBreaks;
  std::int32_t textBlocksRead;
  std::int32_t textBlocks;
  std::int32_t blocksUsed;
  std::int32_t blocksSkipped;
  std::uint32_t messageSize;  // the message's bytes follow the header
  std::uint32_t extrasSize;   // then, when there are any, the rest as a JSON object
};
static_assert(sizeof(Header) == 56);

constexpr std::uint32_t kMaxMessage = 1 << 20;
constexpr std::uint32_t kMaxExtras = 1 << 24;
constexpr std::uint8_t kMaxError = static_cast<std::uint8_t>(host::ErrorCategory::kIo) + 1;
constexpr std::uint8_t kMaxCompleteness =
    static_cast<std::uint8_t>(convert::Completeness::kSalvaged);

// What not every answer has: the kind of a file that is another format's, the warnings, the
// document's facts and how far a salvaged text kept its formatting. Text, and rarely more than a
// few hundred bytes.
std::string EncodeExtras(const convert::Outcome& outcome) {
  if (outcome.looksLike.empty() && outcome.warnings.empty() && !outcome.document &&
      outcome.textBlocksFormatted == 0)
    return {};
  nlohmann::json extras = nlohmann::json::object();
  if (outcome.textBlocksFormatted != 0) extras["textBlocksFormatted"] = outcome.textBlocksFormatted;
  if (!outcome.looksLike.empty()) extras["looksLike"] = outcome.looksLike;
  if (!outcome.warnings.empty()) extras["warnings"] = outcome.warnings;
  if (outcome.document) extras["document"] = convert::DocumentInfoRecord(*outcome.document);
  return extras.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool DecodeExtras(std::string_view text, convert::Outcome& outcome) {
  if (text.empty()) return true;
  const auto extras = nlohmann::json::parse(text, nullptr, false);
  if (extras.is_discarded() || !extras.is_object()) return false;
  outcome.looksLike = extras.value("looksLike", "");
  outcome.textBlocksFormatted = extras.value("textBlocksFormatted", 0);
  outcome.warnings = extras.value("warnings", std::vector<std::string>{});
  if (const auto d = extras.find("document"); d != extras.end() && d->is_object())
    outcome.document = convert::DocumentInfoFromRecord(*d);
  return true;
}

}  // namespace

std::string EncodeAnswer(const convert::Outcome& outcome, AfterAnswer then) {
  Header header{};
  header.then = static_cast<char>(then);
  header.error = outcome.error ? static_cast<std::uint8_t>(*outcome.error) + 1 : 0;
  header.completeness = static_cast<std::uint8_t>(outcome.completeness);
  header.layoutVersion = outcome.layoutVersion;
  header.characters = outcome.characters;
  header.paragraphs = outcome.paragraphs;
  header.pageBreaks = outcome.pageBreaks;
  header.textBlocksRead = outcome.textBlocksRead;
  header.textBlocks = outcome.textBlocks;
  header.blocksUsed = outcome.blocksUsed;
  header.blocksSkipped = outcome.blocksSkipped;
  const std::string_view message =
      std::string_view(outcome.message).substr(0, std::size_t{kMaxMessage});
  std::string extras = EncodeExtras(outcome);
  if (extras.size() > kMaxExtras) extras.clear();
  header.messageSize = static_cast<std::uint32_t>(message.size());
  header.extrasSize = static_cast<std::uint32_t>(extras.size());
  std::string record(sizeof header, '\0');
  std::memcpy(record.data(), &header, sizeof header);
  record += message;
  record += extras;
  return record;
}

std::optional<DecodedAnswer> DecodeAnswer(std::string_view bytes, bool& garbled) {
  garbled = false;
  if (bytes.size() < sizeof(Header)) return std::nullopt;
  Header header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  const bool knownThen = header.then == static_cast<char>(AfterAnswer::kGoOn) ||
                         header.then == static_cast<char>(AfterAnswer::kEnd);
  if (!knownThen || header.error > kMaxError || header.completeness > kMaxCompleteness ||
      header.messageSize > kMaxMessage || header.extrasSize > kMaxExtras) {
    garbled = true;
    return std::nullopt;
  }
  const std::size_t size = sizeof header + header.messageSize + header.extrasSize;
  if (bytes.size() < size) return std::nullopt;
  DecodedAnswer answer;
  answer.then = static_cast<AfterAnswer>(header.then);
  convert::Outcome& o = answer.outcome;
  if (header.error != 0) o.error = static_cast<host::ErrorCategory>(header.error - 1);
  o.completeness = static_cast<convert::Completeness>(header.completeness);
  o.layoutVersion = header.layoutVersion;
  o.characters = header.characters;
  o.paragraphs = header.paragraphs;
  o.pageBreaks = header.pageBreaks;
  o.textBlocksRead = header.textBlocksRead;
  o.textBlocks = header.textBlocks;
  o.blocksUsed = header.blocksUsed;
  o.blocksSkipped = header.blocksSkipped;
  o.message.assign(bytes.substr(sizeof header, header.messageSize));
  if (!DecodeExtras(bytes.substr(sizeof header + header.messageSize, header.extrasSize), o)) {
    garbled = true;
    return std::nullopt;
  }
  answer.size = size;
  return answer;
}

}  // namespace jw::jwconvert
