#include "src/worker_protocol.h"

#include <stdexcept>

#include "workers/wire_fields.h"

namespace jw::python::protocol {
namespace {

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
  workers::FieldWriter w;
  w.Number(static_cast<std::uint64_t>(r.mode));
  w.Number(r.source.path ? 1 : 0);
  w.Bytes(r.source.path.value_or(""));
  w.Bytes(r.source.name);
  w.Bytes(r.source.title);
  w.Number(static_cast<std::uint64_t>(r.format));
  w.Number(r.codePage.number());
  w.Number(r.maxOutput);
  w.Number(r.maxPending);
  w.Number(r.salvage ? 1 : 0);
  w.Bytes(r.directory);
  return w.Take();
}

Request DecodeRequest(std::string_view payload) {
  workers::FieldReader in(payload);
  Request r;
  r.mode = static_cast<Request::Mode>(in.Number());
  const bool hasPath = in.Number() != 0;
  std::string path = in.Bytes();
  if (hasPath) r.source.path = std::move(path);
  r.source.name = in.Bytes();
  r.source.title = in.Bytes();
  r.format = static_cast<convert::Format>(in.Number());
  const auto codePage = convert::CodePage::FromNumber(in.Number());
  if (!codePage) throw std::runtime_error("a worker message is garbled");
  r.codePage = *codePage;
  r.maxOutput = in.Number();
  r.maxPending = in.Number();
  r.salvage = in.Number() != 0;
  r.directory = in.Bytes();
  CheckRead(in);
  return r;
}

std::string EncodeFailure(const Failure& f) {
  convert::Outcome outcome = convert::Outcome::Failed(f.category, f.message);
  outcome.completeness = convert::CompletenessForStatus(f.status);
  return workers::EncodeResult(outcome, f.err, f.path);
}

Failure DecodeFailure(std::string_view payload) {
  workers::ResultRecord result = CheckedResult(payload);
  const convert::Outcome& o = result.outcome;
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

std::string EncodeCounts(const convert::Outcome& outcome) { return workers::EncodeResult(outcome); }

convert::Outcome DecodeCounts(std::string_view payload) {
  return std::move(CheckedResult(payload).outcome);
}

std::string EncodeEvents(const std::vector<Event>& events) {
  workers::FieldWriter w;
  w.Number(events.size());
  for (const Event& e : events) {
    w.Number(static_cast<std::uint64_t>(e.kind));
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
  events.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The kind picks the Python type the event becomes, so one out of the list is garbled.
    const std::uint64_t kind = in.Number();
    if (kind >= host::kEventCount) throw std::runtime_error("a worker message is garbled");
    Event e{static_cast<Event::Kind>(kind), {}, {}};
    for (std::int32_t& value : e.values) value = static_cast<std::int32_t>(in.Signed());
    e.text = in.Bytes();
    CheckRead(in);
    events.push_back(std::move(e));
  }
}

}  // namespace jw::python::protocol
