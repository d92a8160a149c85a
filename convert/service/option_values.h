// The values of the conversion options as every front end takes them, and what is wrong with one
// it cannot take, so that jwconvert's usage errors and the Python package's argument errors say
// the same thing; each front end puts its own name for the option in front.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/render/format_registry.h"

namespace jw::convert {

// Text wrapped at more columns than this is no page, and a mistyped number.
inline constexpr unsigned kMaxWrapWidth = 100000;

// Each is empty when the value is taken, else why it is not ("unknown format 'pdf'; choose one
// of: text, markdown, ...").
std::string FormatProblem(std::string_view name);
std::string CodePageProblem(std::string_view name);
std::string FieldStyleProblem(std::string_view name);
std::string PaperProblem(std::string_view name);
std::string DateFormatValueProblem(std::string_view format);
std::string FontNamingProblem(std::string_view name);
std::string PackageCompressionProblem(std::string_view name);
// What a wrap width is, for the message that refuses another value: "a whole number of columns
// from 1 to 100000".
std::string WrapWidthMeaning();

// The options only text output reads.
enum class TextOnlyOption { kLayout, kWidth };
// The first of them set for another format, which the front ends refuse: nothing else would
// read it.
std::optional<TextOnlyOption> MisplacedTextOption(Format format, unsigned wrapWidth, bool layout);

}  // namespace jw::convert
