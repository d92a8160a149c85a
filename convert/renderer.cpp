/*
 * Maps format names to Format values and back, and makes the renderer for a format. Parsing goes
 * through an alias table that accepts several spellings, while listing and naming use one
 * canonical name per format, found by the enumerator's value. A new format therefore needs an
 * entry in both tables and a case in MakeRenderer.
 */
#include "convert/renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "convert/docx_renderer.h"
#include "convert/html_renderer.h"
#include "convert/markdown_renderer.h"
#include "convert/odt_renderer.h"
#include "convert/rtf_renderer.h"
#include "convert/text_renderer.h"
#include "convert/trace_renderer.h"

namespace jw::convert {
namespace {

struct NamedFormat {
  std::string_view name;
  Format format;
};

constexpr std::array<NamedFormat, 10> kAliases = {{
    {"text", Format::kText},
    {"txt", Format::kText},
    {"markdown", Format::kMarkdown},
    {"md", Format::kMarkdown},
    {"html", Format::kHtml},
    {"htm", Format::kHtml},
    {"rtf", Format::kRtf},
    {"trace", Format::kTrace},
    {"docx", Format::kDocx},
    {"odt", Format::kOdt},
}};

// In the order of the Format enumerators.
constexpr std::array<std::string_view, 7> kCanonicalNames = {"text",  "markdown", "html", "rtf",
                                                             "trace", "docx",     "odt"};

}  // namespace

// Lowers the name's case before the search, so "MD" finds "md"; aliases must be stored in lower
// case to be found at all. An unknown or empty name gives nullopt.
std::optional<Format> ParseFormat(std::string_view name) {
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& alias : kAliases) {
    if (alias.name == lower) return alias.format;
  }
  return std::nullopt;
}

// The span views a constant with static storage, so it stays valid for the whole run. Aliases such
// as "htm" are not in it.
std::span<const std::string_view> FormatNames() { return kCanonicalNames; }

// The enumerator is the index, so kCanonicalNames must keep the enum's order; at() throws
// std::out_of_range for a value past the table.
std::string_view FormatName(Format format) {
  return kCanonicalNames.at(static_cast<std::size_t>(format));
}

bool IsBinary(Format format) { return format == Format::kDocx || format == Format::kOdt; }

std::unique_ptr<Renderer> MakeRenderer(Format format, std::ostream& out,
                                       const RenderOptions& options) {
  switch (format) {
    case Format::kText:
      return std::make_unique<TextRenderer>(out, options);
    case Format::kMarkdown:
      return std::make_unique<MarkdownRenderer>(out, options);
    case Format::kHtml:
      return std::make_unique<HtmlRenderer>(out, options);
    case Format::kRtf:
      return std::make_unique<RtfRenderer>(out, options);
    case Format::kTrace:
      // The trace takes no options.
      return std::make_unique<TraceRenderer>(out);
    case Format::kDocx:
      return std::make_unique<DocxRenderer>(out, options);
    case Format::kOdt:
      return std::make_unique<OdtRenderer>(out, options);
  }
  // Reached only with a value that is none of the enumerators above.
  return nullptr;
}

}  // namespace jw::convert
