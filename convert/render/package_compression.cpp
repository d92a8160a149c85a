/*
 * Turns the compression choices into names and back by position: a name's index in one array is
 * its choice's index in the other, so both must keep one order.
 */
#include "convert/render/package_compression.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace jw::convert {
namespace {

constexpr std::array<std::string_view, kPackageCompressions.size()> kNames = {"fast", "small"};

}  // namespace

std::optional<PackageCompression> ParsePackageCompression(std::string_view name) {
  std::string lower(name);
  // tolower is undefined for a negative char, hence the unsigned parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == lower) return kPackageCompressions[i];
  return std::nullopt;
}

std::string_view PackageCompressionName(PackageCompression compression) {
  for (std::size_t i = 0; i < kPackageCompressions.size(); ++i)
    if (kPackageCompressions[i] == compression) return kNames[i];
  // Reached only by a value outside the array, which is named "fast".
  return kNames[0];
}

std::span<const std::string_view> PackageCompressionNames() { return kNames; }

}  // namespace jw::convert
