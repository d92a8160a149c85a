// The host side: fuzzed documents through the driver into the HTML, RTF and Markdown renderers,
// whose output must stay well-formed whatever text and font names the document holds, and into
// wrapped and laid-out text, whose lines must stay bounded.
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "convert/render/layout_text_renderer.h"
#include "convert/render/renderer.h"
#include "convert/render/utf8.h"
#include "convert/render/wrapped_text_renderer.h"
#include "host/driver.h"
#include "host/filter_library.h"
#include "host/host_stream.h"

namespace {

const jw::host::FilterLibrary& Filter() {
  static const jw::host::FilterLibrary library =
      jw::host::FilterLibrary::LoadFrom(JWFILTER_LIBRARY_PATH);
  return library;
}

bool StartsWithAny(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

bool IsEntity(std::string_view s) {
  std::size_t i = 1;
  if (i < s.size() && s[i] == '#') ++i;
  const std::size_t first = i;
  while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
  return i > first && i < s.size() && s[i] == ';';
}

// Markup comes only from the renderer: every '<' opens a tag it writes, every '&' an entity.
void CheckHtml(std::string_view html) {
  for (std::size_t i = 0; i < html.size(); ++i) {
    const std::string_view rest = html.substr(i);
    if (html[i] == '<') {
      const std::string_view tag = rest.substr(rest[1] == '/' ? 2 : 1);
      if (!StartsWithAny(tag, {"!DOCTYPE", "html", "head", "meta",   "title", "style", "body",
                               "p",        "span", "sub",  "sup",    "br",    "hr",    "b>",
                               "i>",       "u>",   "s>",   "strong", "em",    "del"}))
        std::abort();
    } else if (html[i] == '&' && !IsEntity(rest)) {
      std::abort();
    }
  }
}

// Groups balance, every byte is ASCII, and text never leaves a bare brace or backslash.
void CheckRtf(std::string_view rtf) {
  long depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (c >= 0x80) std::abort();
    if (c == '\\') {
      ++i;  // an escaped symbol or the first letter of a control word
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) std::abort();
  }
  if (depth != 0) std::abort();
}

// Only the renderer's own inline tags may appear unescaped.
void CheckMarkdown(std::string_view md) {
  for (std::size_t i = 0; i < md.size(); ++i) {
    if (md[i] == '\\') {
      ++i;
      continue;
    }
    if (md[i] != '<') continue;
    const std::string_view rest = md.substr(i + 1);
    const std::string_view tag = rest.substr(!rest.empty() && rest[0] == '/' ? 1 : 0);
    // The empty comment lets a closing marker after punctuation close before a letter.
    if (!StartsWithAny(tag, {"sub>", "sup>", "u>", "br>", "strong>", "em>", "del>", "!-- -->"}))
      std::abort();
  }
}

// Pandoc's JSON: one JSON document, whatever the text held and wherever the reading stopped.
void CheckPandocJson(std::string_view json) {
  if (!nlohmann::json::accept(json)) std::abort();
}
// Wrapped text: a line without tabs (whose columns are the document's) holds its indent, which
// is cut to the width, and words up to the width, or one long word: never more.
constexpr unsigned kWrapWidth = 20;
void CheckWrappedText(std::string_view text) {
  std::size_t columns = 0;
  bool tab = false;
  for (const char c : text) {
    if (c == '\n') {
      columns = 0;
      tab = false;
      continue;
    }
    tab = tab || c == '\t';
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;  // a code point starts
    if (!tab && columns > 2 * kWrapWidth + jw::convert::WrappedTextRenderer::kLongestWord)
      std::abort();
  }
}

// Laid-out text: every line is whole UTF-8 (a cut sequence does not survive decoding and encoding
// again; a U+FFFD that an undefined byte of the code page stands for does) and holds at most the
// width, or one long word after an indent and leading spaces that stay inside it.
void CheckLaidOutText(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t end = 0; end <= text.size(); ++end) {
    if (end < text.size() && text[end] != '\n') continue;
    const std::string_view bytes = text.substr(start, end - start);
    const std::u32string line = jw::convert::FromUtf8(bytes);
    if (jw::convert::ToUtf8(line) != bytes) std::abort();
    if (line.size() > 2 * kWrapWidth + jw::convert::LayoutTextRenderer::kLongestWord) std::abort();
    start = end + 1;
  }
}

void Render(std::span<const std::uint8_t> bytes, jw::convert::Format format,
            void (*check)(std::string_view), unsigned wrapWidth = 0, bool layout = false) {
  jw::host::MemoryStream stream(bytes);
  std::ostringstream out;
  jw::convert::RenderOptions options;
  options.title = "fuzz <&> \"title\"";
  options.wrapWidth = wrapWidth;
  options.layout = layout;
  // The input's length picks the code page, so that the corpus reads its bytes in all of them.
  options.codePage = jw::convert::kCodePages[bytes.size() % jw::convert::kCodePageCount];
  // And how fonts are named: the document's names go into RTF's table either way.
  options.fonts = jw::convert::kFontNamings[bytes.size() / jw::convert::kCodePageCount %
                                            jw::convert::kFontNamings.size()];
  // A document's date, in a format with markup characters, so that date fields are escaped too.
  options.metadata.modified = jw::host::FileTime{736511400, 0};
  options.dateFormat = "<%A> & {\\%B}";
  auto renderer = jw::convert::MakeRenderer(format, out, options);
  jw::host::ConversionOptions limits;
  limits.maxOutputCalls = 20000;  // enough for every construct, few enough to stay fast
  try {
    jw::host::Conversion conversion(Filter(), stream, *renderer, limits);
    conversion.Run();
  } catch (const jw::host::Error&) {
    // Not a document, damaged, or over the limit: what was written must still be well-formed.
  }
  renderer->Finish();
  check(out.str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Render(bytes, jw::convert::Format::kHtml, &CheckHtml);
  Render(bytes, jw::convert::Format::kRtf, &CheckRtf);
  Render(bytes, jw::convert::Format::kMarkdown, &CheckMarkdown);
  Render(bytes, jw::convert::Format::kPandoc, &CheckPandocJson);
  Render(bytes, jw::convert::Format::kText, &CheckWrappedText, kWrapWidth);
  Render(bytes, jw::convert::Format::kText, &CheckLaidOutText, kWrapWidth, true);
  return 0;
}
