/*
 * Settles the output format from -t and the extension of -o, with plain text when neither decides.
 */
#include "tools/jwconvert/output_format.h"

#include <fmt/format.h>

#include <system_error>

namespace jw::jwconvert {
namespace fs = std::filesystem;

OutputFormat FormatForOutput(const std::vector<fs::path>& inputs,
                             const std::optional<fs::path>& output,
                             std::optional<convert::Format> given) {
  OutputFormat result{given.value_or(convert::Format::kText), std::nullopt};
  if (!output || inputs.size() != 1) return result;
  std::error_code ec;
  const std::string text = output->string();
  // The empty test comes first because back() needs a character. An output that does not exist yet
  // is no directory here, so its extension still counts.
  if (text.empty() || text.back() == '/' || fs::is_directory(*output, ec) ||
      fs::is_directory(inputs.front(), ec))
    return result;
  const auto named = convert::FormatForExtension(output->extension().string());
  if (!named) return result;
  if (!given) {
    result.format = *named;
  } else if (*given != *named) {
    // The format stays the one from -t; only usageError tells the caller of the conflict.
    result.usageError =
        fmt::format("-t {} and -o {} disagree: {} is the extension of the {} format",
                    convert::FormatName(*given), text, output->extension().string(),
                    convert::FormatName(*named));
  }
  return result;
}

}  // namespace jw::jwconvert
