// How date and page-number fields are written. The documents store no value for either; the one
// date a document has is its file's modification time, and an archived letter was not written on
// the day it is read, so by default a date field shows that date, fixed.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace jw::convert {

enum class FieldStyle {
  // A date field shows the document file's modification date as a fixed value (a locked field
  // where the format has fields); without a known date it is the placeholder "[date]".
  // Page-number fields are live where the format can hold them.
  kFile,
  // Both are live fields where the format can hold them, for the reading program to fill in;
  // elsewhere the placeholders.
  kLive,
  // The placeholders "[date]" and "[page]" in every format.
  kText,
};

inline constexpr std::array<FieldStyle, 3> kFieldStyles = {FieldStyle::kFile, FieldStyle::kLive,
                                                           FieldStyle::kText};

// "file", "live" or "text", in any letter case.
std::optional<FieldStyle> ParseFieldStyle(std::string_view name);
std::string_view FieldStyleName(FieldStyle style);
// In the order of kFieldStyles, for a usage message listing the choices.
std::span<const std::string_view> FieldStyleNames();

}  // namespace jw::convert
