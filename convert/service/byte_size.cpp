#include "convert/service/byte_size.h"

#include <CLI/CLI.hpp>

namespace jw::convert {
namespace {

// jwconvert has always read --max-output with CLI11's size reader; every front end reads sizes
// through it too, so that a size one accepts is never refused by another.
const CLI::AsSizeValue& SizeReader() {
  static const CLI::AsSizeValue reader(/*kb_is_1000=*/false);
  return reader;
}

}  // namespace

ParsedByteSize ParseByteSize(std::string_view text) {
  // CLI11's reader would take a negative number for a huge size (or for none at all).
  if (text.find('-') != std::string_view::npos)
    return {std::nullopt, "a size cannot be negative: " + std::string(text)};
  std::string value(text);
  std::string error;
  try {
    error = SizeReader()(value);  // leaves the number of bytes in `value`
  } catch (const CLI::ValidationError& e) {
    error = e.what();
  }
  if (!error.empty()) return {std::nullopt, error};
  std::uint64_t bytes = 0;
  if (!CLI::detail::lexical_cast(value, bytes)) return {std::nullopt, "not a size: " + value};
  return {bytes, {}};
}

std::string ByteSizeSyntax() { return SizeReader().get_description(); }

}  // namespace jw::convert
