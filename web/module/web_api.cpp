// The functions the page's worker calls: the same conversion service as jwconvert, over a
// document the page holds in memory, with the filter linked into the module. Results are JSON
// text (the CLI's report and identification records) and, for a conversion, the output bytes,
// both owned by the module until the next call.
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

#include "convert/render/codepage.h"
#include "convert/render/format_registry.h"
#include "convert/service/conversion_service.h"
#include "convert/service/limited_output.h"
#include "convert/service/limits.h"
#include "convert/service/report_record.h"
#include "host/filter_library.h"
#include "host/host_stream.h"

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

// What the last call answered; the worker copies both out before its next call.
std::string lastJson;
std::string lastOutput;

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

}  // namespace

extern "C" {

// {formats: [{name, description, extension, mimeType}], codePages: [{name, description}],
// maxOutput, timeoutSeconds}: the text formats the module writes, the code pages it reads and
// the CLI's default limits.
EMSCRIPTEN_KEEPALIVE const char* jw_capabilities() {
  nlohmann::json formats = nlohmann::json::array();
  for (const auto& info : jw::convert::Formats()) {
    if (info.binary) continue;
    formats.push_back({{"name", info.name},
                       {"description", info.description},
                       {"extension", info.extension},
                       {"mimeType", info.mimeType}});
  }
  nlohmann::json codePages = nlohmann::json::array();
  for (const jw::convert::CodePage page : jw::convert::kCodePages)
    codePages.push_back({{"name", page.name()}, {"description", page.entry().description}});
  return Answer({{"formats", formats},
                 {"codePages", codePages},
                 {"maxOutput", jw::convert::kDefaultMaxOutput},
                 {"timeoutSeconds", jw::convert::kDefaultTimeoutSeconds}});
}

// The CLI's identification record of the document.
EMSCRIPTEN_KEEPALIVE const char* jw_identify(const std::uint8_t* bytes, std::size_t size,
                                             const char* name) {
  const auto outcome = jw::convert::IdentifyDocument(Filter(), OpenerFor(bytes, size), name);
  return Answer(jw::convert::IdentificationRecord(name, outcome));
}

// Converts the document, or with `salvage` salvages a damaged one as jwconvert --salvage does;
// answers the CLI's report record plus "message", and leaves the output in jw_output_data() when
// the status is "ok" or "salvaged". `modified` is the file's lastModified (NaN: not known), the
// date its date fields show as jwconvert shows a file's.
EMSCRIPTEN_KEEPALIVE const char* jw_convert(const std::uint8_t* bytes, std::size_t size,
                                            const char* name, const char* formatName,
                                            const char* codePageName, double maxOutput, int salvage,
                                            double modified) {
  lastOutput.clear();
  lastOutput.shrink_to_fit();
  jw::convert::ConversionRequest request;
  request.documentName = name;
  const auto format = jw::convert::ParseFormat(formatName);
  const auto codePage = jw::convert::ParseCodePage(codePageName);
  if (!format || jw::convert::IsBinary(*format) || !codePage)
    return Answer(
        {{"path", name}, {"status", "usage"}, {"message", "unknown format or code page"}});
  request.format = *format;
  request.render.codePage = *codePage;
  request.render.title = Stem(name);
  request.salvage = salvage != 0;
  request.salvageHint = "the Salvage button below recovers what the file still holds";
  // A document stopped by its output limit may be far from the break at which the filter would
  // return: as jwconvert's worker does, the module answers at once and ends, and the page
  // replaces the worker.
  request.endNow = [name, formatName](const jw::convert::Outcome& stopped) {
    auto record = jw::convert::ReportRecord(name, stopped);
    record["message"] = stopped.message;
    jw_post_stopped(jw::convert::JsonLine(record).c_str(), formatName);
    std::abort();
  };
  jw::convert::StringOutput output(static_cast<std::uint64_t>(maxOutput));
  auto outcome = jw::convert::ConvertDocument(
      Filter(), OpenerFor(bytes, size, FileTimeOf(modified)), output, request);
  auto record = jw::convert::ReportRecord(name, outcome);
  record["message"] = outcome.message;
  if (outcome.ok() || outcome.completeness == jw::convert::Completeness::kSalvaged)
    lastOutput = std::move(output.text());
  return Answer(record);
}

EMSCRIPTEN_KEEPALIVE const char* jw_output_data() { return lastOutput.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t jw_output_size() { return lastOutput.size(); }

// The CLI's message for a document stopped by the time limit.
EMSCRIPTEN_KEEPALIVE const char* jw_time_limit_message(double seconds) {
  lastJson = jw::convert::TimeLimitMessage(seconds);
  return lastJson.c_str();
}

}  // extern "C"
