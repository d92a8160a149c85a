// How hard the packaged formats (DOCX, ODT) compress their parts. Compression is most of the work
// of writing a package, so the default is the fast one; the small one costs several times the
// work for a package a fifth or so smaller.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace jw::convert {

enum class PackageCompression {
  kFast,   // ISA-L's deflate at its level 1
  kSmall,  // zlib's deflate
};

inline constexpr std::array<PackageCompression, 2> kPackageCompressions = {
    PackageCompression::kFast, PackageCompression::kSmall};

// "fast" or "small", in any letter case.
std::optional<PackageCompression> ParsePackageCompression(std::string_view name);
std::string_view PackageCompressionName(PackageCompression compression);
// In the order of kPackageCompressions, for a usage message listing the choices.
std::span<const std::string_view> PackageCompressionNames();

}  // namespace jw::convert
