/*
 * Feeds one document to the filter and turns each output call into a line of text. The constructor
 * registers the routines below and passes the host's own address as the first user word; each
 * routine turns that word back into the host and calls Record. A break also goes through
 * AnswerBreak, whose answer returns to the filter. Reading needs Open, then Section, then Read, as
 * ReadDocument does. The loop in ReadToEnd is steered by sawEnd_ and limitReached_, which are set
 * from inside those callbacks while a Read is running.
 */
#include "tests/support/recording_host.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/support/built_filter.h"

namespace jw::test {
namespace {

// Ends the process, so callers need no path for a failure. A null detail prints as an empty
// string.
[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "recording host: %s: %s\n", what, detail ? detail : "");
  std::abort();
}

const host::FilterEntryPoints& Filter() { return BuiltFilter().entries(); }

// Valid only for the word the constructor gave to setUser. The host cannot be copied or moved, so
// that address holds for its lifetime.
RecordingHost& Host(std::uint64_t u1) {
  return *reinterpret_cast<RecordingHost*>(static_cast<std::uintptr_t>(u1));
}

// long long holds both argument kinds unchanged: a 16-bit 0xFFFF prints as 65535, a 32-bit -1 as
// -1.
std::string Join(const char* name, std::initializer_list<long long> values) {
  std::string line = name;
  for (long long v : values) {
    line += ' ';
    line += std::to_string(v);
  }
  return line;
}

std::string Quoted(const char* name) {
  std::string out = "\"";
  for (const char* p = name; *p != '\0'; ++p) {
    // Without the unsigned type, 0xE9 could be -23 and print as ffffffe9, too long for buf; as it
    // is, it gives \xe9, four characters and the terminator.
    const auto b = static_cast<unsigned char>(*p);
    if (b == '\\' || b == '"') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b > 0x7E) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
  return out;
}

// The output routines, with exactly the C signatures of host_abi.h.
extern "C" {
void RecOutChar(std::uint16_t ch, std::uint64_t u1, std::uint64_t) {
  Host(u1).Record(Join("SOOutChar", {ch}));
}
void RecOutSpecial(std::int32_t code, std::uint64_t u1, std::uint64_t) {
  Host(u1).Record(Join("SOOutSpecial", {code}));
}
void RecOutCharHeight(std::uint16_t h, std::uint64_t u1, std::uint64_t) {
  Host(u1).Record(Join("SOOutCharHeight", {h}));
}
// The fields are turned into text during the call, so the record need not outlive it.
void RecOutTabStop(const TabStopRecord* r, std::uint64_t u1, std::uint64_t) {
  Host(u1).Record(Join("SOOutTabStop", {r->type, r->alignChar, r->leader, r->position}));
}
std::uint16_t RecOutBreak(std::uint16_t kind, std::int32_t second, std::uint64_t u1,
                          std::uint64_t) {
  RecordingHost& h = Host(u1);
  // Recording comes first, so a break that itself passes the bound is already answered as one
  // beyond it.
  h.Record(Join("SOOutBreak", {kind, second}));
  return h.AnswerBreak(kind, second);
}
void RecOutSectionStart(std::int32_t a, std::int32_t b, std::int32_t c, std::uint64_t u1,
                        std::uint64_t) {
  Host(u1).Record(Join("SOOutSectionStart", {a, b, c}));
}
void RecOutFontById(std::uint16_t id, std::uint64_t u1, std::uint64_t) {
  Host(u1).Record(Join("SOOutFontById", {id}));
}
void RecOutParaSpacing(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                       std::uint64_t u1, std::uint64_t) {
  Host(u1).Record(Join("SOOutParaSpacing", {a, b, c, d}));
}
void RecBeginFontTable(std::uint64_t u1, std::uint64_t) { Host(u1).Record("SOBeginFontTable"); }
void RecOutFontEntry(std::uint16_t n, std::uint16_t family, const char* name, std::uint64_t u1,
                     std::uint64_t) {
  Host(u1).Record(Join("SOOutFontEntry", {n, family}) + " " + Quoted(name));
}
void RecEndFontTable(std::uint64_t u1, std::uint64_t) { Host(u1).Record("SOEndFontTable"); }
void RecOutProperty(std::int32_t s, std::int32_t a, std::int32_t b, std::int32_t c,
                    std::uint64_t u1, std::uint64_t) {
  Host(u1).Record(Join("SOOutProperty", {s, a, b, c}));
}
}  // extern "C"

// Lets routines of different signatures share one table. The cast ends type checking, so each
// signature must match its id by hand.
void* Routine(auto* fn) { return reinterpret_cast<void*>(fn); }

}  // namespace

RecordingHost::RecordingHost(std::vector<std::uint8_t> document)
    : RecordingHost(std::move(document), Options{}) {}

RecordingHost::RecordingHost(std::vector<std::uint8_t> document, Options options)
    : document_(std::move(document)), options_(std::move(options)) {
  // Built from the member, since the parameter has been moved from. document_ is declared before
  // stream_ and so is destroyed after it.
  stream_ = std::make_unique<RecordingStream>(document_, options_.faults);
  const host::FilterEntryPoints& f = Filter();
  instance_ = f.allocProc();
  if (instance_ == nullptr) Fail("VwAllocProc", "null instance");
  f.localUp(0, &local_, instance_);
  const std::pair<JwOutputRoutineId, void*> routines[] = {
      {JW_SO_OUT_CHAR, Routine(&RecOutChar)},
      {JW_SO_OUT_SPECIAL, Routine(&RecOutSpecial)},
      {JW_SO_OUT_CHAR_HEIGHT, Routine(&RecOutCharHeight)},
      {JW_SO_OUT_TAB_STOP, Routine(&RecOutTabStop)},
      {JW_SO_OUT_BREAK, Routine(&RecOutBreak)},
      {JW_SO_OUT_SECTION_START, Routine(&RecOutSectionStart)},
      {JW_SO_OUT_FONT_BY_ID, Routine(&RecOutFontById)},
      {JW_SO_OUT_PARA_SPACING, Routine(&RecOutParaSpacing)},
      {JW_SO_BEGIN_FONT_TABLE, Routine(&RecBeginFontTable)},
      {JW_SO_OUT_FONT_ENTRY, Routine(&RecOutFontEntry)},
      {JW_SO_END_FONT_TABLE, Routine(&RecEndFontTable)},
      {JW_SO_OUT_PROPERTY, Routine(&RecOutProperty)},
  };
  for (const auto& [id, fn] : routines) {
    // AnswerBreak is the only place that sets sawEnd_, so without this routine ReadToEnd stops at
    // maxReads or the output bound and returns false.
    if (id == JW_SO_OUT_BREAK && !options_.registerBreak) continue;
    f.setSoRtn(static_cast<std::int16_t>(id), fn, instance_);
  }
  // Must be in place before the first output call, because every routine dereferences this word.
  // The second word is 0 and is ignored.
  f.setUser(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)), 0, instance_);
}

RecordingHost::~RecordingHost() {
  const host::FilterEntryPoints& f = Filter();
  std::uint64_t word = 0;
  // local_ is released before the instance; the word written back is not used.
  if (local_ != nullptr) f.localDown(local_, &word);
  f.freeProc(instance_);
}

std::int32_t RecordingHost::Open() {
  return Filter().streamOpen(stream(), nullptr, nullptr, fileInfo_.data(), instance_);
}

std::int32_t RecordingHost::Section() { return Filter().streamSection(nullptr, instance_); }

std::int32_t RecordingHost::Read() { return Filter().streamRead(stream(), instance_); }

// Read's result is not looked at; the flags alone end the loop. If the end was already seen,
// nothing is read and the answer is true.
bool RecordingHost::ReadToEnd(std::size_t maxReads) {
  for (std::size_t i = 0; i < maxReads && !sawEnd_ && !limitReached_; ++i) Read();
  return sawEnd_;
}

// Tell, then get; Restore mirrors this with set, then seek.
Position RecordingHost::Save() {
  Position p{};
  Filter().streamTell(stream(), instance_);
  Filter().getData(p.data(), instance_);
  return p;
}

std::int32_t RecordingHost::Restore(const Position& p) {
  Filter().setData(p.data(), instance_);
  // Left set, this would make the next ReadToEnd return true without reading. trace_ is kept, so
  // lines from before and after the restore can be compared through TraceFrom.
  sawEnd_ = false;
  calls_ = 0;
  limitReached_ = false;
  return Filter().streamSeek(stream(), instance_);
}

std::vector<std::string> RecordingHost::TraceFrom(std::size_t from) const {
  // Keeps the iterator below inside the trace; a start at or past the end gives an empty result.
  if (from >= trace_.size()) return {};
  return {trace_.begin() + static_cast<std::ptrdiff_t>(from), trace_.end()};
}

void RecordingHost::Record(std::string line) {
  // With a bound of 3, three lines are kept and the fourth call sets the flag. Dropped calls are
  // counted too, so calls_ can exceed the number of lines.
  if (++calls_ > options_.maxOutputCalls) {
    limitReached_ = true;
    return;
  }
  trace_.push_back(std::move(line));
}

std::uint16_t RecordingHost::AnswerBreak(std::uint16_t kind, std::int32_t second) {
  // An end break past the bound does not count as the end, so a cut-off reading is never reported
  // as complete.
  if (kind == JW_BREAK_END_OF_DOCUMENT && !limitReached_) sawEnd_ = true;
  if (limitReached_) return 1;
  switch (options_.policy) {
    case BreakPolicy::kReturnAlways:
      return 1;
    case BreakPolicy::kContinueParagraphs:
      return kind == JW_BREAK_PARAGRAPH ? 0 : 1;
    case BreakPolicy::kCallback:
      // With no callback set, the answer is 1, as for kReturnAlways.
      return options_.onBreak ? options_.onBreak(kind, second) : 1;
  }
  return 1;
}

Reading ReadDocument(const std::vector<std::uint8_t>& document, RecordingHost::Options options) {
  RecordingHost host(document, std::move(options));
  Reading r;
  r.open = host.Open();
  if (r.open == 0) r.section = host.Section();
  // section stays 0 when the open fails, so it cannot stand alone as proof that the section
  // started.
  if (r.open == 0 && r.section == 0) r.ended = host.ReadToEnd();
  r.limitReached = host.limitReached();
  // Copied, because the host and its trace are destroyed on return.
  r.trace = host.trace();
  return r;
}

}  // namespace jw::test
