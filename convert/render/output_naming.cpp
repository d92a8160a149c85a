#include "convert/render/output_naming.h"

#include <string>
#include <unordered_map>

namespace jw::convert {
namespace fs = std::filesystem;

std::vector<fs::path> OutputNamesFor(std::span<const fs::path> inputs, Format format,
                                     bool keepWholeNames) {
  // By text: the names come from one listing, so one stem has one spelling. Cut from the text,
  // as stem() cuts it from the file name, since a batch has thousands of names and a path is
  // parsed into its parts whenever one is made.
  const auto stemOf = [](const fs::path& p) {
    const std::string& text = p.native();
    const std::size_t slash = text.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = text.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > nameStart &&
                              text.compare(nameStart, std::string::npos, "..") != 0;
    return hasExtension ? text.substr(0, dot) : text;
  };
  std::vector<std::string> stems;
  stems.reserve(inputs.size());
  std::unordered_map<std::string, int> sharing;
  for (const auto& input : inputs) ++sharing[stems.emplace_back(stemOf(input))];
  std::vector<fs::path> names;
  names.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const fs::path& input = inputs[i];
    if (keepWholeNames || sharing[stems[i]] > 1) {
      fs::path whole = input;
      whole += Describe(format).extension;
      names.push_back(std::move(whole));
    } else {
      names.push_back(OutputNameFor(input, format));
    }
  }
  return names;
}

}  // namespace jw::convert
