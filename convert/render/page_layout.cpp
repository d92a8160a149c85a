/*
 * Parses paper names and settles the page for a document. The chosen paper's defaults are filled
 * in first; the document's width and side margins then replace them together or not at all, while
 * its tab interval is judged by itself.
 */
#include "convert/render/page_layout.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace jw::convert {
namespace {

// Paired by index with kPaperNames, so an entry added to one needs its name at the same place in
// the other.
constexpr std::array<Paper, 2> kPapers = {Paper::kLetter, Paper::kA4};
constexpr std::array<std::string_view, kPapers.size()> kPaperNames = {"letter", "a4"};

constexpr std::int32_t kLetterWidth = 12240;
constexpr std::int32_t kLetterHeight = 15840;
constexpr std::int32_t kA4Width = 11906;
constexpr std::int32_t kA4Height = 16838;
// Wider than any paper a DOS word processor printed on (22 in): the field holds something else.
constexpr std::int32_t kWidestPage = 31680;
// Text narrower than this (0.5 in) between the margins is no page anyone typed on.
constexpr std::int32_t kNarrowestText = 720;

PageLayout PaperDefaults(Paper paper) {
  PageLayout page;
  page.width = paper == Paper::kA4 ? kA4Width : kLetterWidth;
  page.height = paper == Paper::kA4 ? kA4Height : kLetterHeight;
  return page;
}

std::string_view PaperName(Paper paper) { return paper == Paper::kA4 ? "A4" : "US Letter"; }

}  // namespace

std::optional<Paper> ParsePaper(std::string_view name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < kPaperNames.size(); ++i)
    if (kPaperNames[i] == lower) return kPapers[i];
  return std::nullopt;
}

std::span<const std::string_view> PaperNames() { return kPaperNames; }

ResolvedPage ResolvePageLayout(const host::DocumentFacts& facts, Paper paper) {
  ResolvedPage resolved;
  resolved.layout = PaperDefaults(paper);
  PageLayout& page = resolved.layout;
  // Taken even when the geometry below is refused; zero, a negative value or one above 31680
  // leaves the default of 720.
  if (facts.defaultTabInterval > 0 && facts.defaultTabInterval <= kWidestPage)
    page.defaultTabInterval = facts.defaultTabInterval;

  // With a width of 12240, side margins of 5760 each leave exactly 720 for text and pass; one twip
  // more in either margin fails.
  const bool usable = facts.pageWidth > 0 && facts.pageWidth <= kWidestPage &&
                      facts.leftMargin >= 0 && facts.rightMargin >= 0 &&
                      facts.leftMargin + facts.rightMargin + kNarrowestText <= facts.pageWidth;
  if (usable) {
    page.width = facts.pageWidth;
    page.leftMargin = facts.leftMargin;
    page.rightMargin = facts.rightMargin;
    return resolved;
  }
  // Nothing of the refused geometry has been copied, so the layout still holds the paper's width
  // and margins; the warning quotes the document's own figures.
  resolved.warning = fmt::format(
      "its page geometry cannot be a page (width {}, left margin {}, right margin {} twips); "
      "{} with 1 in margins is used instead",
      facts.pageWidth, facts.leftMargin, facts.rightMargin, PaperName(paper));
  return resolved;
}

}  // namespace jw::convert
