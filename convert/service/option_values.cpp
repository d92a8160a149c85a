/*
 * Turns an option's text into either an empty string or a sentence saying why it is refused. Each
 * named option is run through its own parser, and a failed parse yields the bad value with the
 * list of accepted names. The parsed value is dropped, so these functions only judge. The wrap
 * width wording and the rule on options for text output sit beside them and keep no state either.
 */
#include "convert/service/option_values.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "convert/render/codepage.h"
#include "convert/render/document_date.h"
#include "convert/render/field_style.h"
#include "convert/render/font_naming.h"
#include "convert/render/package_compression.h"
#include "convert/render/page_layout.h"

namespace jw::convert {
namespace {

template <typename Names>
std::string Unknown(std::string_view what, std::string_view value, const Names& names) {
  return fmt::format("unknown {} '{}'; choose one of: {}", what, value, fmt::join(names, ", "));
}

}  // namespace

std::string FormatProblem(std::string_view name) {
  return ParseFormat(name) ? std::string() : Unknown("format", name, FormatNames());
}

std::string CodePageProblem(std::string_view name) {
  return ParseCodePage(name) ? std::string() : Unknown("code page", name, CodePageNames());
}

std::string FieldStyleProblem(std::string_view name) {
  return ParseFieldStyle(name) ? std::string() : Unknown("field style", name, FieldStyleNames());
}

std::string PaperProblem(std::string_view name) {
  return ParsePaper(name) ? std::string() : Unknown("paper", name, PaperNames());
}

// The date checker returns its own reason, so that reason is kept after the quoted value instead
// of a list of names.
std::string DateFormatValueProblem(std::string_view format) {
  const std::string problem = DateFormatProblem(format);
  if (problem.empty()) return {};
  return fmt::format("'{}' cannot be the date's format: {}", format, problem);
}

std::string FontNamingProblem(std::string_view name) {
  return ParseFontNaming(name) ? std::string() : Unknown("font naming", name, FontNamingNames());
}

std::string PackageCompressionProblem(std::string_view name) {
  return ParsePackageCompression(name) ? std::string()
                                       : Unknown("compression", name, PackageCompressionNames());
}

std::string WrapWidthMeaning() {
  return fmt::format("a whole number of columns from 1 to {}", kMaxWrapWidth);
}

// Layout is tested first, so layout together with a width of 80 for a format other than text
// reports kLayout alone. A width of 0 counts as not set.
std::optional<TextOnlyOption> MisplacedTextOption(Format format, unsigned wrapWidth, bool layout) {
  if (format == Format::kText) return std::nullopt;
  if (layout) return TextOnlyOption::kLayout;
  if (wrapWidth > 0) return TextOnlyOption::kWidth;
  return std::nullopt;
}

}  // namespace jw::convert
