/*
 * Keeps one constant table with a row per output format and answers each question about formats
 * from it. Lookups by name or extension scan the rows, while lookups by Format index straight into
 * them, so row order matters. Renderers are created through a function pointer in the row, and
 * small factory functions give the differing constructors one common signature.
 */
#include "convert/render/format_registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "convert/package/package_renderers.h"
#include "convert/render/html_renderer.h"
#include "convert/render/layout_text_renderer.h"
#include "convert/render/markdown_renderer.h"
#include "convert/render/pandoc_renderer.h"
#include "convert/render/rtf_renderer.h"
#include "convert/render/text_renderer.h"
#include "convert/render/trace_renderer.h"
#include "convert/render/wrapped_text_renderer.h"

namespace jw::convert {
namespace {

// Adapts a constructor taking the stream and options to the pointer type the table stores; the
// result converts to the base class pointer.
template <typename R>
std::unique_ptr<Renderer> Make(std::ostream& out, const RenderOptions& options) {
  return std::make_unique<R>(out, options);
}

// Text is one line per paragraph unless it is to be laid out or wrapped.
std::unique_ptr<Renderer> MakeText(std::ostream& out, const RenderOptions& options) {
  // Layout is tested first, so it wins when both are set: with layout on and wrapWidth 72, the
  // wrapped renderer is not used.
  if (options.layout) return std::make_unique<LayoutTextRenderer>(out, options);
  if (options.wrapWidth > 0) return std::make_unique<WrappedTextRenderer>(out, options);
  return std::make_unique<TextRenderer>(out, options);
}

// The format is a template argument because the table's pointer passes only stream and options,
// leaving no room to carry it at run time.
template <Format F>
std::unique_ptr<Renderer> MakePackage(std::ostream& out, const RenderOptions& options) {
  return MakePackageRenderer(F, out, options);
}

// The trace records the filter's calls as they are; code page and title do not apply.
std::unique_ptr<Renderer> MakeTrace(std::ostream& out, const RenderOptions&) {
  return std::make_unique<TraceRenderer>(out);
}

// The rows hold spans, which own nothing, so these lists need static storage of their own. Entries
// must be lower case, since lookups lower only the caller's text.
constexpr std::array<std::string_view, 1> kTextAliases = {"txt"};
constexpr std::array<std::string_view, 1> kMarkdownAliases = {"md"};
constexpr std::array<std::string_view, 1> kHtmlAliases = {"htm"};
constexpr std::array<std::string_view, 1> kPandocAliases = {"json"};
constexpr std::array<std::string_view, 1> kMarkdownExtensions = {".markdown"};
constexpr std::array<std::string_view, 1> kHtmlExtensions = {".htm"};

// Each row must sit at the index of its enumerator: kDocx has the value 5 and is the sixth row.
// Swapped rows would compile and silently describe the wrong format.
constexpr std::array<FormatInfo, 8> kFormats = {{
    {Format::kText, "text", "text", kTextAliases, ".txt", {}, "text/plain", false, &MakeText},
    {Format::kMarkdown, "markdown", "Markdown", kMarkdownAliases, ".md", kMarkdownExtensions,
     "text/markdown", false, &Make<MarkdownRenderer>},
    {Format::kHtml, "html", "HTML", kHtmlAliases, ".html", kHtmlExtensions, "text/html", false,
     &Make<HtmlRenderer>},
    {Format::kRtf, "rtf", "RTF", {}, ".rtf", {}, "application/rtf", false, &Make<RtfRenderer>},
    {Format::kTrace,
     "trace",
     "a trace of the filter's output calls",
     {},
     ".trace",
     {},
     "text/plain",
     false,
     &MakeTrace},
    {Format::kDocx,
     "docx",
     "DOCX",
     {},
     ".docx",
     {},
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     true,
     &MakePackage<Format::kDocx>},
    {Format::kOdt,
     "odt",
     "ODT",
     {},
     ".odt",
     {},
     "application/vnd.oasis.opendocument.text",
     true,
     &MakePackage<Format::kOdt>},
    {Format::kPandoc,
     "pandoc",
     "pandoc's JSON",
     kPandocAliases,
     ".json",
     {},
     "application/json",
     false,
     &Make<PandocRenderer>},
}};

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which bytes above 0x7F become where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::span<const FormatInfo> Formats() { return kFormats; }

// at() throws std::out_of_range for a value cast from outside the enumeration, such as 8.
const FormatInfo& Describe(Format format) { return kFormats.at(static_cast<std::size_t>(format)); }

std::optional<Format> ParseFormat(std::string_view name) {
  const std::string lower = Lowercase(name);
  for (const FormatInfo& info : kFormats) {
    if (info.name == lower ||
        std::find(info.aliases.begin(), info.aliases.end(), lower) != info.aliases.end())
      return info.format;
  }
  return std::nullopt;
}

std::span<const std::string_view> FormatNames() {
  // The names lie scattered across the rows, but a span needs them side by side, so the first call
  // gathers them. Being static, the vector keeps the returned span valid after the function
  // returns.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const FormatInfo& info : kFormats) all.push_back(info.name);
    return all;
  }();
  return names;
}

std::string_view FormatName(Format format) { return Describe(format).name; }

std::optional<Format> FormatForExtension(std::string_view extension) {
  // The size test comes first so that front() is not called on an empty view. A lone "." and a
  // bare "docx" without its dot both give no format.
  if (extension.size() < 2 || extension.front() != '.') return std::nullopt;
  const std::string lower = Lowercase(extension);
  for (const FormatInfo& info : kFormats) {
    // For ".HTM", the lowered ".htm" differs from the HTML row's own ".html" but is found among
    // its other extensions.
    if (info.extension == lower ||
        std::find(info.otherExtensions.begin(), info.otherExtensions.end(), lower) !=
            info.otherExtensions.end())
      return info.format;
  }
  return std::nullopt;
}

std::vector<std::string_view> ExtensionsOf(Format format) {
  const FormatInfo& info = Describe(format);
  std::vector<std::string_view> extensions = {info.extension};
  extensions.insert(extensions.end(), info.otherExtensions.begin(), info.otherExtensions.end());
  return extensions;
}

bool IsBinary(Format format) { return Describe(format).binary; }

std::filesystem::path OutputNameFor(const std::filesystem::path& input, Format format) {
  std::filesystem::path output = input;
  // Only the last extension is replaced: "letter.v2.doc" becomes "letter.v2.odt" for kOdt. A name
  // without an extension gets one appended, and the directory part stays.
  output.replace_extension(Describe(format).extension);
  return output;
}

std::unique_ptr<Renderer> MakeRenderer(Format format, std::ostream& out,
                                       const RenderOptions& options) {
  return Describe(format).makeRenderer(out, options);
}

}  // namespace jw::convert
