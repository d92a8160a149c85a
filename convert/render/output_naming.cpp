#include "convert/render/output_naming.h"

#include <string>
#include <unordered_map>

namespace jw::convert {
namespace fs = std::filesystem;

std::vector<fs::path> OutputNamesFor(std::span<const fs::path> inputs, Format format,
                                     bool keepWholeNames) {
  // By text: the names come from one listing, so one stem has one spelling.
  const auto stemOf = [](const fs::path& p) { return (p.parent_path() / p.stem()).native(); };
  std::unordered_map<std::string, int> sharing;
  for (const auto& input : inputs) ++sharing[stemOf(input)];
  std::vector<fs::path> names;
  names.reserve(inputs.size());
  for (const auto& input : inputs) {
    if (keepWholeNames || sharing[stemOf(input)] > 1) {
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
