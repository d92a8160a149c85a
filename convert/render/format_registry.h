// The output formats: for each its names, the extension and MIME type of its files, whether its
// output is a binary package, and how to make its renderer. Every front end (jwconvert's options,
// help and output naming, the Python package) reads the formats from here, so a format is added
// or renamed in this one table.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace jw::convert {

class Renderer;
struct RenderOptions;

enum class Format { kText, kMarkdown, kHtml, kRtf, kTrace, kDocx, kOdt, kPandoc };

struct FormatInfo {
  Format format;
  std::string_view name;                      // canonical, as listed to users
  std::string_view description;               // as a sentence names it
  std::span<const std::string_view> aliases;  // other names -t takes
  std::string_view extension;                 // with its dot, for files converted into a directory
  // Other extensions, with their dots, that files of this format are commonly given (".htm"):
  // an output named so is written in this format.
  std::span<const std::string_view> otherExtensions;
  std::string_view mimeType;
  bool binary;  // a zip package rather than text
  std::unique_ptr<Renderer> (*makeRenderer)(std::ostream& out, const RenderOptions& options);
};

// Every format, in the order of the Format enumerators (the order users see them listed in).
std::span<const FormatInfo> Formats();
const FormatInfo& Describe(Format format);

// A canonical name or an alias, in any letter case.
std::optional<Format> ParseFormat(std::string_view name);
// The canonical names, for a usage message or an error listing the choices.
std::span<const std::string_view> FormatNames();
std::string_view FormatName(Format format);
// The format a file named with this extension (".docx", ".HTM"; any letter case) holds: the
// format's own extension or one of its other extensions. None for any other extension.
std::optional<Format> FormatForExtension(std::string_view extension);
// Every extension of the format, its own first.
std::vector<std::string_view> ExtensionsOf(Format format);
bool IsBinary(Format format);

// The name a document's output gets in a converted tree: its own with the format's extension in
// place of its extension.
std::filesystem::path OutputNameFor(const std::filesystem::path& input, Format format);

std::unique_ptr<Renderer> MakeRenderer(Format format, std::ostream& out,
                                       const RenderOptions& options);

}  // namespace jw::convert
