// The functions the page's worker calls: the same conversion service as jwconvert, over a
// document the page holds in memory, with the filter linked into the module. Results are JSON
// text (the CLI's report and identification records), owned by the module until the next call;
// a conversion's output goes to the worker as it is written (chunked_output.h).
#include <emscripten/emscripten.h>
#include <jwfilter/host_abi.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "convert/render/codepage.h"
#include "convert/render/field_style.h"
#include "convert/render/format_registry.h"
#include "convert/render/page_layout.h"
#include "convert/service/conversion_service.h"
#include "convert/service/limits.h"
#include "convert/service/option_values.h"
#include "convert/service/report_record.h"
#include "host/filter_library.h"
#include "host/host_stream.h"
#include "web/module/chunked_output.h"

extern "C" void VwGetRtns(void** table, std::uint16_t version);

// Posts the record of a conversion stopped by its output limit to the page, as the worker posts
// every result, and marks the worker as ended by it (see worker.js).
EM_JS(void, jw_post_stopped, (const char* record, const char* format), {
  self.jwStoppedByLimit = true;
  postMessage({
    kind : 'converted',
    format : UTF8ToString(format),
    record : JSON.parse(UTF8ToString(record)),
    output : null
  });
});

namespace {

const jw::host::FilterLibrary& Filter() {
  static const auto filter = jw::host::FilterLibrary::Linked(&VwGetRtns, "the linked filter");
  return filter;
}

// What the last call answered; the worker reads it before its next call.
std::string lastJson;

// JsonLine, as jwconvert writes its records: a name that is not valid UTF-8 is mended, not
// refused.
const char* Answer(const nlohmann::json& json) {
  lastJson = jw::convert::JsonLine(json);
  return lastJson.c_str();
}

// A browser File's lastModified, milliseconds since the epoch, as the file's time; none for a
// value that is no time (NaN, which the page passes when it knows none).
std::optional<jw::host::FileTime> FileTimeOf(double milliseconds) {
  constexpr double kLimit = 9.0e15;  // far beyond any date, and exact in a double
  if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > kLimit) return std::nullopt;
  const auto ms = static_cast<std::int64_t>(std::floor(milliseconds));
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return jw::host::FileTime{seconds, static_cast<std::uint32_t>((ms - seconds * 1000) * 1000000)};
}

jw::convert::StreamOpener OpenerFor(const std::uint8_t* bytes, std::size_t size,
                                    std::optional<jw::host::FileTime> modified = std::nullopt) {
  const std::span<const std::uint8_t> document(bytes, size);
  return
      [document, modified] { return std::make_unique<jw::host::MemoryStream>(document, modified); };
}

// The file's name without its last extension, as jwconvert titles an HTML page.
std::string Stem(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  return dot == 0 || dot == std::string::npos ? base : base.substr(0, dot);
}

template <typename Names>
nlohmann::json NameList(const Names& names) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string_view name : names) list.push_back(std::string(name));
  return list;
}

std::string PaperName(jw::convert::Paper paper) {
  for (const std::string_view name : jw::convert::PaperNames())
    if (jw::convert::ParsePaper(name) == paper) return std::string(name);
  return {};
}

// The page's settings, as jwconvert's options take them: {format, codePage, fields, paper,
// layout, maxOutput, salvage, modified}. Empty when they are taken, else what is wrong, named as
// the page names the setting.
std::string ApplySettings(const nlohmann::json& settings, jw::convert::ConversionRequest& request,
                          std::uint64_t& maxOutput) {
  const auto text = [&settings](const char* key) {
    const auto found = settings.find(key);
    return found != settings.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
  };
  const std::pair<const char*, std::string (*)(std::string_view)> checks[] = {
      {"format", jw::convert::FormatProblem},
      {"codePage", jw::convert::CodePageProblem},
      {"fields", jw::convert::FieldStyleProblem},
      {"paper", jw::convert::PaperProblem}};
  for (const auto& [key, problem] : checks)
    if (std::string why = problem(text(key)); !why.empty()) return why;
  request.format = *jw::convert::ParseFormat(text("format"));
  request.render.codePage = *jw::convert::ParseCodePage(text("codePage"));
  request.render.fields = *jw::convert::ParseFieldStyle(text("fields"));
  request.paper = *jw::convert::ParsePaper(text("paper"));
  request.render.layout = settings.value("layout", false);
  if (jw::convert::MisplacedTextOption(request.format, 0, request.render.layout))
    return "the text layout is only for text";
  request.salvage = settings.value("salvage", false);
  const double limit = settings.value("maxOutput", 0.0);
  if (!std::isfinite(limit) || limit < 0 || limit > 1.8e19) return "the output limit is no size";
  maxOutput = static_cast<std::uint64_t>(limit);
  return {};
}

}  // namespace

extern "C" {

// {formats: [{name, description, extension, mimeType, binary}], codePages: [{name, description}],
// fieldStyles, papers, defaults: {codePage, fields, paper}, maxOutput, timeoutSeconds}: what
// the module writes and reads, and the CLI's defaults and limits.
EMSCRIPTEN_KEEPALIVE const char* jw_capabilities() {
  nlohmann::json formats = nlohmann::json::array();
  for (const auto& info : jw::convert::Formats()) {
    formats.push_back({{"name", info.name},
                       {"description", info.description},
                       {"extension", info.extension},
                       {"mimeType", info.mimeType},
                       {"binary", info.binary}});
  }
  nlohmann::json codePages = nlohmann::json::array();
  for (const jw::convert::CodePage page : jw::convert::kCodePages)
    codePages.push_back({{"name", page.name()}, {"description", page.entry().description}});
  const jw::convert::ConversionRequest defaults;
  return Answer({{"formats", formats},
                 {"codePages", codePages},
                 {"fieldStyles", NameList(jw::convert::FieldStyleNames())},
                 {"papers", NameList(jw::convert::PaperNames())},
                 {"defaults",
                  {{"codePage", defaults.render.codePage.name()},
                   {"fields", jw::convert::FieldStyleName(defaults.render.fields)},
                   {"paper", PaperName(defaults.paper)}}},
                 {"maxOutput", jw::convert::kDefaultMaxOutput},
                 {"timeoutSeconds", jw::convert::kDefaultTimeoutSeconds}});
}

// The CLI's identification record of the document.
EMSCRIPTEN_KEEPALIVE const char* jw_identify(const std::uint8_t* bytes, std::size_t size,
                                             const char* name) {
  const auto outcome = jw::convert::IdentifyDocument(Filter(), OpenerFor(bytes, size), name);
  return Answer(jw::convert::IdentificationRecord(name, outcome));
}

// Converts the document with the page's settings (see ApplySettings), salvaging a damaged one
// as jwconvert --salvage does when they ask for it; answers the CLI's report record plus
// "message". The output has gone to the worker as it was written; it is the document's when the
// status is "ok" or "salvaged". `modified` is the file's lastModified (NaN: not known), the
// date its date fields show as jwconvert shows a file's.
EMSCRIPTEN_KEEPALIVE const char* jw_convert(const std::uint8_t* bytes, std::size_t size,
                                            const char* name, const char* settingsJson,
                                            double modified) {
  jw::convert::ConversionRequest request;
  request.documentName = name;
  std::uint64_t maxOutput = 0;
  const auto settings = nlohmann::json::parse(settingsJson, nullptr, false);
  if (const std::string problem = settings.is_object() ? ApplySettings(settings, request, maxOutput)
                                                       : "the settings are not a JSON object";
      !problem.empty())
    return Answer({{"path", name}, {"status", "usage"}, {"message", problem}});
  request.render.title = Stem(name);
  request.salvageHint = "the Salvage button below recovers what the file still holds";
  // A document stopped by its output limit may be far from the break at which the filter would
  // return: as jwconvert's worker does, the module answers at once and ends, and the page
  // replaces the worker.
  const std::string formatName(jw::convert::FormatName(request.format));
  request.endNow = [name, formatName](const jw::convert::Outcome& stopped) {
    auto record = jw::convert::ReportRecord(name, stopped);
    record["message"] = stopped.message;
    jw_post_stopped(jw::convert::JsonLine(record).c_str(), formatName.c_str());
    std::abort();
  };
  jw::web::ChunkedOutput output(maxOutput);
  auto outcome = jw::convert::ConvertDocument(
      Filter(), OpenerFor(bytes, size, FileTimeOf(modified)), output, request);
  auto record = jw::convert::ReportRecord(name, outcome);
  record["message"] = outcome.message;
  return Answer(record);
}

// The CLI's message for a document stopped by the time limit.
EMSCRIPTEN_KEEPALIVE const char* jw_time_limit_message(double seconds) {
  lastJson = jw::convert::TimeLimitMessage(seconds);
  return lastJson.c_str();
}

}  // extern "C"
