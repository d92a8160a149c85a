#include "src/worker_protocol.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace jw::python::protocol {
namespace {

class Writer {
 public:
  void Number(std::uint64_t v) { Raw(&v, sizeof v); }
  void Signed(std::int64_t v) { Raw(&v, sizeof v); }
  void Bytes(std::string_view text) {
    Number(text.size());
    out_.append(text);
  }
  std::string Take() { return std::move(out_); }

 private:
  void Raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::uint64_t Number() {
    std::uint64_t v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  std::int64_t Signed() {
    std::int64_t v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  std::string Bytes() {
    const std::uint64_t n = Number();
    if (n > in_.size()) throw std::runtime_error("a worker message is cut short");
    std::string text(in_.substr(0, n));
    in_.remove_prefix(n);
    return text;
  }

 private:
  void Raw(void* p, std::size_t n) {
    if (n > in_.size()) throw std::runtime_error("a worker message is cut short");
    std::memcpy(p, in_.data(), n);
    in_.remove_prefix(n);
  }
  std::string_view in_;
};

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

bool WriteFrame(int fd, char tag, std::string_view payload) {
  char header[9];
  header[0] = tag;
  const std::uint64_t size = payload.size();
  std::memcpy(header + 1, &size, sizeof size);
  return WriteAll(fd, header, sizeof header) && WriteAll(fd, payload.data(), payload.size());
}

bool ReadFrame(int fd, Frame& frame) {
  char header[9];
  if (!ReadAll(fd, header, sizeof header)) return false;
  std::uint64_t size = 0;
  std::memcpy(&size, header + 1, sizeof size);
  frame.tag = header[0];
  frame.payload.resize(size);
  return ReadAll(fd, frame.payload.data(), size);
}

std::string EncodeRequest(const Request& r) {
  Writer w;
  w.Number(static_cast<std::uint64_t>(r.mode));
  w.Number(r.source.path ? 1 : 0);
  w.Bytes(r.source.path.value_or(""));
  w.Bytes(r.source.name);
  w.Bytes(r.source.title);
  w.Number(static_cast<std::uint64_t>(r.format));
  w.Number(static_cast<std::uint64_t>(r.codePage));
  w.Number(r.maxOutput);
  w.Number(r.maxPending);
  w.Number(r.salvage ? 1 : 0);
  w.Bytes(r.directory);
  return w.Take();
}

Request DecodeRequest(std::string_view payload) {
  Reader in(payload);
  Request r;
  r.mode = static_cast<Request::Mode>(in.Number());
  const bool hasPath = in.Number() != 0;
  std::string path = in.Bytes();
  if (hasPath) r.source.path = std::move(path);
  r.source.name = in.Bytes();
  r.source.title = in.Bytes();
  r.format = static_cast<convert::Format>(in.Number());
  r.codePage = static_cast<convert::CodePage>(in.Number());
  r.maxOutput = in.Number();
  r.maxPending = in.Number();
  r.salvage = in.Number() != 0;
  r.directory = in.Bytes();
  return r;
}

std::string EncodeFailure(const Failure& f) {
  Writer w;
  w.Number(static_cast<std::uint64_t>(f.category));
  w.Bytes(f.message);
  w.Signed(f.err);
  w.Bytes(f.path);
  w.Bytes(f.status);
  return w.Take();
}

Failure DecodeFailure(std::string_view payload) {
  Reader in(payload);
  Failure f;
  f.category = static_cast<host::ErrorCategory>(in.Number());
  f.message = in.Bytes();
  f.err = static_cast<int>(in.Signed());
  f.path = in.Bytes();
  f.status = in.Bytes();
  return f;
}

namespace {

void WriteList(Writer& w, const std::vector<std::string>& list) {
  w.Number(list.size());
  for (const std::string& s : list) w.Bytes(s);
}

std::vector<std::string> ReadList(Reader& in, std::string_view payload) {
  const std::uint64_t count = in.Number();
  // Each string takes at least its length's bytes, so a count beyond them is a garbled message.
  if (count > payload.size()) throw std::runtime_error("a worker message is garbled");
  std::vector<std::string> list;
  for (std::uint64_t i = 0; i < count; ++i) list.push_back(in.Bytes());
  return list;
}

}  // namespace

std::string EncodeWarnings(const std::vector<std::string>& warnings) {
  Writer w;
  WriteList(w, warnings);
  return w.Take();
}

std::vector<std::string> DecodeWarnings(std::string_view payload) {
  Reader in(payload);
  return ReadList(in, payload);
}

std::string EncodeCounts(const convert::Outcome& outcome) {
  Writer w;
  w.Signed(outcome.layoutVersion);
  w.Number(outcome.characters);
  w.Number(outcome.paragraphs);
  w.Bytes(convert::StatusName(outcome));
  w.Bytes(outcome.message);
  WriteList(w, outcome.warnings);
  return w.Take();
}

convert::Outcome DecodeCounts(std::string_view payload) {
  Reader in(payload);
  convert::Outcome outcome;
  outcome.layoutVersion = static_cast<int>(in.Signed());
  outcome.characters = in.Number();
  outcome.paragraphs = in.Number();
  const std::string status = in.Bytes();
  outcome.error = convert::ErrorForStatus(status);
  outcome.completeness = convert::CompletenessForStatus(status);
  outcome.message = in.Bytes();
  outcome.warnings = ReadList(in, payload);
  return outcome;
}

std::string EncodeEvents(const std::vector<Event>& events) {
  Writer w;
  w.Number(events.size());
  for (const Event& e : events) {
    w.Number(static_cast<std::uint64_t>(e.kind));
    for (const std::int32_t value : e.values) w.Signed(value);
    w.Bytes(e.text);
  }
  return w.Take();
}

void DecodeEvents(std::string_view payload, std::vector<Event>& events) {
  Reader in(payload);
  const std::uint64_t n = in.Number();
  events.clear();
  events.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The kind picks the Python type the event becomes, so one out of the list is garbled.
    const std::uint64_t kind = in.Number();
    if (kind >= host::kEventCount) throw std::runtime_error("a worker message is garbled");
    Event e{static_cast<Event::Kind>(kind), {}, {}};
    for (std::int32_t& value : e.values) value = static_cast<std::int32_t>(in.Signed());
    e.text = in.Bytes();
    events.push_back(std::move(e));
  }
}

}  // namespace jw::python::protocol
