/*
 * Lays out the help text of a CLI11 command line. ManualStyleHelp puts the page together,
 * OptionLabel and Entry make each option's lines, and running text ends up in Wrapped, the one
 * place where lines are broken.
 */
#include "tools/help/manual_help.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace jw::help {

std::string Wrapped(std::string_view text, std::string first, std::size_t indent) {
  std::string out = std::move(first);
  const std::size_t lineStart = out.rfind('\n');
  // Only the last line of `first` counts: a long term from Entry ends in a line break and the
  // indent, so the column starts at 26 and not at the term's length.
  std::size_t column = lineStart == std::string::npos ? out.size() : out.size() - lineStart - 1;
  bool lineEmpty = column <= indent;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word(text.substr(at, end - at));
    // Replaced only after the split at spaces, so "1 GiB" is already one word and is measured with
    // its final width.
    for (auto nbsp = word.find(kNoBreakSpace); nbsp != std::string::npos;
         nbsp = word.find(kNoBreakSpace, nbsp))
      word.replace(nbsp, kNoBreakSpace.size(), " ");
    at = end + 1;
    // Neighbouring spaces give empty words; skipping them makes a run of spaces count as one.
    if (word.empty()) continue;
    // At column 70 a word of 8 still fits (70 + 1 + 8 = 79), while one of 9 moves down. An empty
    // line is never broken, or an overlong word would leave a blank line before it.
    if (!lineEmpty && column + 1 + word.size() > kHelpWidth) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out + '\n';
}

std::string Paragraphs(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (!out.empty()) out += '\n';
    out += Wrapped(text.substr(at, end - at), "", 0);
    at = end + 1;
  }
  return out;
}

std::string OptionLabel(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const auto& name : option.get_snames()) names.push_back("-" + name);
  for (const auto& name : option.get_lnames()) names.push_back("--" + name);
  // Six spaces are the margin of two plus the width of "-t, ".
  std::string label = option.get_snames().empty() ? "      " : "  ";
  label += fmt::format("{}", fmt::join(names, ", "));
  if (!option.get_option_text().empty()) label += " " + option.get_option_text();
  return label;
}

std::string Entry(std::string term, std::string_view meaning, std::size_t column) {
  // At least two spaces must part term and meaning: with column 26, a term of up to 24 characters
  // shares its line.
  if (term.size() + 2 > column) {
    term += '\n';
    term += std::string(column, ' ');
  } else {
    term.resize(column, ' ');
  }
  return Wrapped(meaning, std::move(term), column);
}

// An option whose group is not in groups_ is left out of the help. The footer is added as it
// stands, unwrapped.
std::string ManualStyleHelp::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  std::string out = "Usage: " + app->get_name() + " [options]";
  for (const CLI::Option* positional :
       app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
    out += " " + positional->get_option_text();
  out += "\n\n" + Paragraphs(app->get_description());
  for (const auto& group : groups_) {
    out += "\n" + group + ":\n";
    for (const CLI::Option* option : app->get_options(
             [&](const CLI::Option* o) { return o->nonpositional() && o->get_group() == group; }))
      out += Entry(OptionLabel(*option), option->get_description());
  }
  return out + app->get_footer();
}

}  // namespace jw::help
