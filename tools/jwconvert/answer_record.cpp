#include "tools/jwconvert/answer_record.h"

#include <cstdint>
#include <cstring>

namespace jw::jwconvert {
namespace {

// Both ends are the same program, so the record is in the machine's own byte order.
struct Header {
  char then;
  std::uint8_t error;  // 0: converted; otherwise 1 + the host::ErrorCategory
  std::uint16_t reserved;
  std::int32_t layoutVersion;
  std::uint64_t characters;
  std::uint64_t paragraphs;
  std::uint32_t messageSize;
  std::uint32_t reserved2;
};
static_assert(sizeof(Header) == 32);

constexpr std::uint32_t kMaxMessage = 1 << 20;
constexpr std::uint8_t kMaxError = static_cast<std::uint8_t>(host::ErrorCategory::kIo) + 1;

}  // namespace

std::string EncodeAnswer(const convert::Outcome& outcome, AfterAnswer then) {
  Header header{};
  header.then = static_cast<char>(then);
  header.error = outcome.error ? static_cast<std::uint8_t>(*outcome.error) + 1 : 0;
  header.layoutVersion = outcome.layoutVersion;
  header.characters = outcome.characters;
  header.paragraphs = outcome.paragraphs;
  const std::string_view message =
      std::string_view(outcome.message).substr(0, std::size_t{kMaxMessage});
  header.messageSize = static_cast<std::uint32_t>(message.size());
  std::string record(sizeof header, '\0');
  std::memcpy(record.data(), &header, sizeof header);
  record += message;
  return record;
}

std::optional<DecodedAnswer> DecodeAnswer(std::string_view bytes, bool& garbled) {
  garbled = false;
  if (bytes.size() < sizeof(Header)) return std::nullopt;
  Header header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  const bool knownThen = header.then == static_cast<char>(AfterAnswer::kGoOn) ||
                         header.then == static_cast<char>(AfterAnswer::kEnd);
  if (!knownThen || header.error > kMaxError || header.messageSize > kMaxMessage) {
    garbled = true;
    return std::nullopt;
  }
  if (bytes.size() - sizeof header < header.messageSize) return std::nullopt;
  DecodedAnswer answer;
  answer.then = static_cast<AfterAnswer>(header.then);
  if (header.error != 0) answer.outcome.error = static_cast<host::ErrorCategory>(header.error - 1);
  answer.outcome.layoutVersion = header.layoutVersion;
  answer.outcome.characters = header.characters;
  answer.outcome.paragraphs = header.paragraphs;
  answer.outcome.message.assign(bytes.substr(sizeof header, header.messageSize));
  answer.size = sizeof header + header.messageSize;
  return answer;
}

}  // namespace jw::jwconvert
