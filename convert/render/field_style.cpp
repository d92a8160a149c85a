#include "convert/render/field_style.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace jw::convert {
namespace {

constexpr std::array<std::string_view, kFieldStyles.size()> kNames = {"file", "live", "text"};

}  // namespace

std::optional<FieldStyle> ParseFieldStyle(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == lower) return kFieldStyles[i];
  return std::nullopt;
}

std::string_view FieldStyleName(FieldStyle style) {
  for (std::size_t i = 0; i < kFieldStyles.size(); ++i)
    if (kFieldStyles[i] == style) return kNames[i];
  return kNames[0];
}

std::span<const std::string_view> FieldStyleNames() { return kNames; }

}  // namespace jw::convert
