// The format -o FILE asks for by its extension: `-o letter.docx` writes DOCX without -t, and
// `-t html -o letter.docx` is refused rather than writing HTML into a file named .docx. Without
// -t, a name whose extension is no format's (`-o letter.pdf`) is refused too, since writing text
// into it would leave a file that is not what its name says; with -t the name is the user's
// choice (`-t text -o notes.log`). A name without an extension, and an output that is a device,
// a pipe or a socket, say nothing of a format.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/render/format_registry.h"

namespace jw::jwconvert {

struct OutputFormat {
  convert::Format format = convert::Format::kText;
  std::optional<std::string> usageError;
};

// `given`: the -t format, if -t was given. Only an -o that names one file for one file input
// has a say; a directory's name never does.
OutputFormat FormatForOutput(const std::vector<std::filesystem::path>& inputs,
                             const std::optional<std::filesystem::path>& output,
                             std::optional<convert::Format> given);

// "text (.txt), markdown (.md, .markdown), ...": what a usage error offers in place of an
// extension that names no format.
std::string FormatsWithExtensions();

}  // namespace jw::jwconvert
