/*
 * Turns requests, failures, warnings, counts and events into message payloads and back, for the
 * extension and its worker process. Requests, warnings and events are read purely by position, so
 * a field added, dropped or moved in an encoder needs the same change in its decoder. Failures and
 * counts share one result record instead, encoded and decoded by the workers library. A decoder
 * that meets a payload it cannot accept throws std::runtime_error. Nothing is kept between calls.
 */
#include "src/worker_protocol.h"

#include <algorithm>
#include <stdexcept>

#include "convert/service/option_values.h"
#include "workers/wire_fields.h"

namespace jw::python::protocol {
namespace {

// Looks the number up in the registry rather than comparing it with a highest value, so a format
// passes only if it is registered, even if the numbering has gaps.
bool KnownFormat(std::uint64_t number) {
  const auto formats = convert::Formats();
  return std::any_of(formats.begin(), formats.end(), [number](const convert::FormatInfo& f) {
    return static_cast<std::uint64_t>(f.format) == number;
  });
}

// Reads are not checked one by one, so a decoder calls this after a run of them and must not act
// on the values before it passes.
void CheckRead(const workers::FieldReader& in) {
  if (!in.ok()) throw std::runtime_error("a worker message is cut short");
}

workers::ResultRecord CheckedResult(std::string_view payload) {
  auto result = workers::DecodeResult(payload);
  if (!result) throw std::runtime_error("a worker message is garbled");
  return std::move(*result);
}

}  // namespace

std::string EncodeRequest(const Request& r) {
  const ConvertOptions& c = r.convert;
  workers::FieldWriter w;
  w.Number(static_cast<std::uint64_t>(r.mode));
  // The flag keeps an absent path apart from an empty one, since both are written as empty bytes
  // next. A document given as bytes is not part of this payload: the worker reads it from a frame
  // of its own.
  w.Number(r.source.path ? 1 : 0);
  w.Bytes(r.source.path.value_or(""));
  w.Bytes(r.source.name);
  w.Bytes(r.source.title);
  w.Number(static_cast<std::uint64_t>(c.format));
  w.Number(c.codePage.number());
  w.Number(static_cast<std::uint64_t>(c.fields));
  w.Bytes(c.dateFormat);
  w.Number(static_cast<std::uint64_t>(c.paper));
  w.Number(static_cast<std::uint64_t>(c.fonts));
  w.Number(static_cast<std::uint64_t>(c.compression));
  w.Number(c.width);
  w.Number(c.layout ? 1 : 0);
  w.Number(c.salvage ? 1 : 0);
  w.Number(c.maxOutput);
  w.Number(r.maxPending);
  w.Number(r.maxMemory);
  w.Bytes(r.directory);
  return w.Take();
}

Request DecodeRequest(std::string_view payload) {
  workers::FieldReader in(payload);
  Request r;
  ConvertOptions& c = r.convert;
  // Numbers stay 64 bits wide until they have been tested, because narrowing first could turn a
  // bad value into a good one: a width of 4294967376 would become 80 in a 32-bit unsigned.
  const std::uint64_t mode = in.Number();
  const bool hasPath = in.Number() != 0;
  // Read even when there is no path, to leave the reader at the name.
  std::string path = in.Bytes();
  if (hasPath) r.source.path = std::move(path);
  r.source.name = in.Bytes();
  r.source.title = in.Bytes();
  const std::uint64_t format = in.Number();
  const auto codePage = convert::CodePage::FromNumber(in.Number());
  const std::uint64_t fields = in.Number();
  c.dateFormat = in.Bytes();
  const std::uint64_t paper = in.Number();
  const std::uint64_t fonts = in.Number();
  const std::uint64_t compression = in.Number();
  const std::uint64_t width = in.Number();
  const std::uint64_t layout = in.Number();
  const std::uint64_t salvage = in.Number();
  c.maxOutput = in.Number();
  r.maxPending = in.Number();
  r.maxMemory = in.Number();
  r.directory = in.Bytes();
  CheckRead(in);
  // Each value must be one the extension can send: the worker does not judge the options again,
  // and a number out of its enumeration would be no value at all.
  if (mode > static_cast<std::uint64_t>(Request::Mode::kEvents) || !KnownFormat(format) ||
      !codePage || fields >= convert::kFieldStyles.size() ||
      paper > static_cast<std::uint64_t>(convert::Paper::kA4) ||
      fonts >= convert::kFontNamings.size() ||
      compression > static_cast<std::uint64_t>(convert::PackageCompression::kSmall) ||
      width > convert::kMaxWrapWidth || layout > 1 || salvage > 1 ||
      !convert::DateFormatProblem(c.dateFormat).empty())
    throw std::runtime_error("a worker message is garbled");
  r.mode = static_cast<Request::Mode>(mode);
  c.format = static_cast<convert::Format>(format);
  c.codePage = *codePage;
  c.fields = static_cast<convert::FieldStyle>(fields);
  c.paper = static_cast<convert::Paper>(paper);
  c.fonts = static_cast<convert::FontNaming>(fonts);
  c.compression = static_cast<convert::PackageCompression>(compression);
  c.width = static_cast<unsigned>(width);
  c.layout = layout != 0;
  c.salvage = salvage != 0;
  return r;
}

std::string EncodeFailure(const Failure& f) {
  convert::Outcome outcome = convert::Outcome::Failed(f.category, f.message);
  // The status travels as the outcome's completeness, and DecodeFailure turns it back into text.
  outcome.completeness = convert::CompletenessForStatus(f.status);
  return workers::EncodeResult(outcome, f.err, f.path);
}

Failure DecodeFailure(std::string_view payload) {
  workers::ResultRecord result = CheckedResult(payload);
  const convert::Outcome& o = result.outcome;
  // The same record also carries successful outcomes, which have no error to dereference below.
  if (!o.error) throw std::runtime_error("a worker message is garbled");
  Failure f{*o.error, o.message, result.systemError, std::move(result.path), {}};
  if (o.completeness != convert::Completeness::kComplete) f.status = convert::StatusName(o);
  return f;
}

std::string EncodeWarnings(const std::vector<std::string>& warnings) {
  workers::FieldWriter w;
  w.List(warnings);
  return w.Take();
}

std::vector<std::string> DecodeWarnings(std::string_view payload) {
  workers::FieldReader in(payload);
  std::vector<std::string> warnings = in.List();
  CheckRead(in);
  return warnings;
}

// The outcome may hold an error, as for a partial or salvaged document whose output was kept, so
// DecodeCounts does not reject one.
std::string EncodeCounts(const convert::Outcome& outcome) { return workers::EncodeResult(outcome); }

convert::Outcome DecodeCounts(std::string_view payload) {
  return std::move(CheckedResult(payload).outcome);
}

std::string EncodeEvents(const std::vector<Event>& events) {
  workers::FieldWriter w;
  w.Number(events.size());
  for (const Event& e : events) {
    w.Number(static_cast<std::uint64_t>(e.kind));
    // All four values are written whatever the kind, with unused ones left at zero, so the decoder
    // needs no count per kind.
    for (const std::int32_t value : e.values) w.Signed(value);
    w.Bytes(e.text);
  }
  return w.Take();
}

void DecodeEvents(std::string_view payload, std::vector<Event>& events) {
  workers::FieldReader in(payload);
  const std::uint64_t n = in.Number();
  events.clear();
  // Each event takes at least five numbers: a count beyond them is garbled.
  if (n > payload.size() / (5 * sizeof(std::uint64_t)))
    throw std::runtime_error("a worker message is garbled");
  // The test above ties this allocation to the payload's real size: 4000 bytes admit at most 100
  // events, at 40 bytes each.
  events.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The kind picks the Python type the event becomes, so one out of the list is garbled.
    const std::uint64_t kind = in.Number();
    if (kind >= host::kEventCount) throw std::runtime_error("a worker message is garbled");
    Event e{static_cast<Event::Kind>(kind), {}, {}};
    for (std::int32_t& value : e.values) value = static_cast<std::int32_t>(in.Signed());
    e.text = in.Bytes();
    // Checked for each event before it is stored, so one cut short never joins the list; those
    // decoded earlier remain in it when this throws.
    CheckRead(in);
    events.push_back(std::move(e));
  }
}

}  // namespace jw::python::protocol
