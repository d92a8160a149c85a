// The help of the project's tools, read as a manual page's synopsis is: 80 columns, the options
// in groups by task, each with the word it takes ("-t, --to FORMAT") and what it means, and none
// of the parser's labels of types and defaults, which say less than the meaning does.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jw::help {

inline constexpr std::size_t kHelpWidth = 79;
inline constexpr std::size_t kMeaningColumn = 26;

// Joins a number to its unit ("1 GiB") so that no line ends between them; printed as a space.
inline constexpr std::string_view kNoBreakSpace = "\u00a0";

// `text` in lines of at most kHelpWidth columns, each line after `first` indented by `indent`.
// A word longer than a line stands on a line of its own.
std::string Wrapped(std::string_view text, std::string first, std::size_t indent);

// Paragraphs (lines of `text`) wrapped, each from the margin, with a blank line between them.
std::string Paragraphs(std::string_view text);

// "  -t, --to FORMAT": short names first, long-only options lined up under the long names.
std::string OptionLabel(const CLI::Option& option);

// A term and its meaning: the meaning from `column`, on the term's line when it fits.
std::string Entry(std::string term, std::string_view meaning, std::size_t column = kMeaningColumn);

// The usage line, the description's paragraphs, then each group's options in the order given;
// the footer follows.
class ManualStyleHelp : public CLI::Formatter {
 public:
  explicit ManualStyleHelp(std::vector<std::string> groups) : groups_(std::move(groups)) {}

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override;

 private:
  std::vector<std::string> groups_;
};

}  // namespace jw::help
