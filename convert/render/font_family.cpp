#include "convert/render/font_family.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace jw::convert {
namespace {

struct Hint {
  std::string_view fragment;  // lower case
  GenericFamily family;
};

// Monospace first: "courier" would otherwise never win over a later generic fragment.
constexpr std::array<Hint, 18> kHints = {{
    {"courier", GenericFamily::kMonospace},
    {"mono", GenericFamily::kMonospace},
    {"letter gothic", GenericFamily::kMonospace},
    {"prestige", GenericFamily::kMonospace},
    {"pica", GenericFamily::kMonospace},
    {"elite", GenericFamily::kMonospace},
    {"line printer", GenericFamily::kMonospace},
    {"helv", GenericFamily::kSansSerif},
    {"arial", GenericFamily::kSansSerif},
    {"swiss", GenericFamily::kSansSerif},
    {"univers", GenericFamily::kSansSerif},
    {"sans", GenericFamily::kSansSerif},
    {"gothic", GenericFamily::kSansSerif},
    {"times", GenericFamily::kSerif},
    {"tms", GenericFamily::kSerif},
    {"roman", GenericFamily::kSerif},
    {"dutch", GenericFamily::kSerif},
    {"serif", GenericFamily::kSerif},
}};

}  // namespace

GenericFamily GuessGenericFamily(std::string_view fontName) {
  std::string lower(fontName);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& hint : kHints) {
    if (lower.find(hint.fragment) != std::string::npos) return hint.family;
  }
  return GenericFamily::kUnknown;
}

const char* OfficeFamilyClass(GenericFamily family) {
  switch (family) {
    case GenericFamily::kSerif:
      return "roman";
    case GenericFamily::kSansSerif:
      return "swiss";
    case GenericFamily::kMonospace:
      return "modern";
    case GenericFamily::kUnknown:
      break;
  }
  return nullptr;
}

}  // namespace jw::convert
