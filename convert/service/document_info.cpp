/*
 * Turns the facts read from a document and the outcome of its conversion into what a user sees,
 * either a JSON record or indented text. DocumentInfo sits in the middle: it is filled from the
 * host's facts, written to JSON and read back by key, so a key renamed on one side must be renamed
 * on the other. The JSON and text forms both start from an Outcome and share one rule for when the
 * file date counts as unknown.
 */
#include "convert/service/document_info.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "convert/render/document_date.h"
#include "convert/render/utf8.h"
#include "convert/service/outcome.h"

namespace jw::convert {
namespace {

// A twip is 1/1440 inch, so 12240 gives "12240 twips (8.50 in)". The divisor is a double to keep
// the fraction.
std::string Inches(std::int32_t twips) {
  return fmt::format("{} twips ({:.2f} in)", twips, twips / 1440.0);
}

}  // namespace

DocumentInfo DescribeDocument(const host::DocumentFacts& facts, CodePage codePage) {
  DocumentInfo info;
  info.layoutVersion = facts.layoutVersion;
  info.pageWidth = facts.pageWidth;
  info.leftMargin = facts.leftMargin;
  info.rightMargin = facts.rightMargin;
  info.defaultTabInterval = facts.defaultTabInterval;
  for (const std::string& name : facts.fontNames)
    info.fonts.push_back(ToUtf8(DecodeFontName(codePage, name)));
  return info;
}

nlohmann::json DocumentInfoRecord(const DocumentInfo& info) {
  nlohmann::json record;
  record["layoutVersion"] = info.layoutVersion;
  record["pageWidth"] = info.pageWidth;
  record["leftMargin"] = info.leftMargin;
  record["rightMargin"] = info.rightMargin;
  record["defaultTabInterval"] = info.defaultTabInterval;
  record["fonts"] = info.fonts;
  return record;
}

DocumentInfo DocumentInfoFromRecord(const nlohmann::json& record) {
  DocumentInfo info;
  // Defaults cover missing keys only. A key that is present but null makes value() throw, so a
  // record from InfoRecord for a file without a document cannot be read back here.
  info.layoutVersion = record.value("layoutVersion", -1);
  info.pageWidth = record.value("pageWidth", 0);
  info.leftMargin = record.value("leftMargin", 0);
  info.rightMargin = record.value("rightMargin", 0);
  info.defaultTabInterval = record.value("defaultTabInterval", 0);
  info.fonts = record.value("fonts", std::vector<std::string>{});
  return info;
}

nlohmann::json ModifiedRecord(const Outcome& outcome) { return ModifiedRecord(outcome.modified); }

nlohmann::json ModifiedRecord(const std::optional<host::FileTime>& modified) {
  // A date that is absent and one that UtcTimestamp renders as empty text both become null.
  const std::string text = modified ? UtcTimestamp(*modified) : "";
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json InfoRecord(const std::string& path, const Outcome& outcome) {
  nlohmann::json record;
  record["path"] = path;
  record["status"] = StatusName(outcome);
  record["error"] = outcome.ok() ? nlohmann::json(nullptr) : nlohmann::json(outcome.message);
  // Without a document, a default DocumentInfo supplies the key names and the loop writes null for
  // each, so a record has the same keys either way and the default -1 and 0 never show as facts.
  const nlohmann::json facts =
      outcome.document ? DocumentInfoRecord(*outcome.document) : DocumentInfoRecord(DocumentInfo{});
  for (const auto& [key, value] : facts.items())
    record[key] = outcome.document ? value : nlohmann::json(nullptr);
  record["modified"] = ModifiedRecord(outcome);
  record["characters"] = outcome.characters;
  record["paragraphs"] = outcome.paragraphs;
  record["pageBreaks"] = outcome.pageBreaks;
  record["trailingTextBytes"] = outcome.trailingTextBytes;
  record["warnings"] = outcome.warnings;
  return record;
}

std::string InfoText(const std::string& path, const Outcome& outcome) {
  std::string text = path + ":\n";
  const auto line = [&text](std::string_view name, const std::string& value) {
    // The colon is joined to the name before padding, so values line up after a 20-character
    // field; the longest name, "default tab stops:", takes 18.
    text += fmt::format("  {:<20} {}\n", std::string(name) + ":", value);
  };
  // Without a document these lines are left out, where InfoRecord writes nulls.
  if (const auto& d = outcome.document) {
    line("layout version", std::to_string(d->layoutVersion));
    line("page width", Inches(d->pageWidth));
    line("left margin", Inches(d->leftMargin));
    line("right margin", Inches(d->rightMargin));
    line("default tab stops", Inches(d->defaultTabInterval));
    line("fonts",
         d->fonts.empty() ? std::string("none") : fmt::format("{}", fmt::join(d->fonts, ", ")));
  }
  const nlohmann::json modified = ModifiedRecord(outcome);
  line("modified",
       modified.is_null() ? std::string("not known (no file date)") : modified.get<std::string>());
  line("characters", std::to_string(outcome.characters));
  line("paragraphs", std::to_string(outcome.paragraphs));
  line("page breaks", std::to_string(outcome.pageBreaks));
  // Bytes no record owns, which the conversion leaves out.
  line("trailing text", fmt::format("{} bytes, not converted", outcome.trailingTextBytes));
  for (const std::string& warning : outcome.warnings) line("warning", warning);
  return text;
}

}  // namespace jw::convert
