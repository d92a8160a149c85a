/*
 * Settles the output format from the -t value and the -o name, starting from -t or text and
 * handing a conflict back as a usageError string, which the caller must check before using the
 * format.
 */
#include "tools/jwconvert/output_format.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <system_error>

namespace jw::jwconvert {
namespace fs = std::filesystem;

std::string FormatsWithExtensions() {
  std::vector<std::string> listed;
  // Read from the registry on each call, so the message follows the formats registered there.
  for (const auto& info : convert::Formats())
    listed.push_back(
        fmt::format("{} ({})", info.name, fmt::join(convert::ExtensionsOf(info.format), ", ")));
  return fmt::format("{}", fmt::join(listed, ", "));
}

OutputFormat FormatForOutput(const std::vector<fs::path>& inputs,
                             const std::optional<fs::path>& output,
                             std::optional<convert::Format> given) {
  OutputFormat result{given.value_or(convert::Format::kText), std::nullopt};
  if (!output || inputs.size() != 1) return result;
  std::error_code ec;
  const std::string text = output->string();
  // The empty test must come first, since back() on an empty string is undefined. A trailing slash
  // means a directory even before one exists.
  if (text.empty() || text.back() == '/' || fs::is_directory(*output, ec) ||
      fs::is_directory(inputs.front(), ec))
    return result;
  // /dev/null, a named pipe, a socket: written in place, whatever they are called.
  const auto status = fs::status(*output, ec);
  // A file that does not exist yet falls through to the extension check.
  if (!ec && fs::exists(status) && !fs::is_regular_file(status)) return result;
  // Only the last suffix counts: a.txt.docx gives .docx, while a file named just .docx has none.
  const std::string extension = output->extension().string();
  if (extension.empty()) return result;
  const auto named = convert::FormatForExtension(extension);
  if (!named) {
    if (!given)
      result.usageError = fmt::format(
          "-o {}: {} is the extension of no output format; name the file with one of "
          "{}, or give -t FORMAT to write that format under this name",
          text, extension, FormatsWithExtensions());
    return result;
  }
  if (!given) {
    result.format = *named;
  } else if (*given != *named) {
    result.usageError =
        fmt::format("-t {} and -o {} disagree: {} is the extension of the {} format",
                    convert::FormatName(*given), text, extension, convert::FormatName(*named));
  }
  return result;
}

}  // namespace jw::jwconvert
