// The format -o FILE asks for by its extension: `-o letter.docx` writes DOCX without -t, and
// `-t html -o letter.docx` is refused rather than writing HTML into a file named .docx.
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

}  // namespace jw::jwconvert
