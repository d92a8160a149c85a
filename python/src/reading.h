// What the Python module does with a document, in plain C++: identify it, convert it into
// memory, or read its events a paragraph at a time. Nothing here touches Python objects, so the
// module runs all of it with the interpreter lock released.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "convert/render/codepage.h"
#include "convert/render/document_date.h"
#include "convert/render/field_style.h"
#include "convert/render/font_naming.h"
#include "convert/render/format_registry.h"
#include "convert/render/package_compression.h"
#include "convert/render/page_layout.h"
#include "convert/service/document_reading.h"
#include "convert/service/outcome.h"
#include "host/driver.h"
#include "host/error.h"
#include "host/event_sink.h"
#include "host/filter_library.h"
#include "host/host_stream.h"

namespace jw::python {

// Every failure the module reports: the host's category and message, the system's error number
// when a file could not be opened (0 otherwise), and the file's path when there is one.
struct Failure {
  host::ErrorCategory category = host::ErrorCategory::kIo;
  std::string message;
  int err = 0;
  std::string path;
  // A damaged document's events that were still delivered: "partial" or "salvaged"; else empty.
  std::string status;
};

// A document to read: a file, or bytes the caller keeps alive and unchanged while it is read.
struct Source {
  std::optional<std::string> path;
  std::string_view bytes;
  // The document's name in messages: the path, or what the caller calls the bytes.
  std::string name;
  // The stem of a path gives the HTML title, as jwconvert does; bytes without a given name have
  // no title.
  std::string title;
};

// The filter, loaded on first use: $JWFILTER_LIBRARY when set, else the libjwfilter.so next to
// this module, else the host's usual search. Throws Failure. The caller holds the interpreter lock
// (which serialises the first load).
const host::FilterLibrary& Filter();
// The module's own directory, from the dynamic loader.
std::filesystem::path ModuleDirectory();

// jwconvert's --identify: ok, kNotThisFormat or kDamaged. Throws Failure only when the file
// cannot be opened or read.
convert::Outcome Identify(const host::FilterLibrary& filter, const Source& source);

// What a conversion is asked for: jwconvert's options that shape its output, already checked.
struct ConvertOptions {
  convert::Format format = convert::Format::kText;
  convert::CodePage codePage = convert::CodePage::Of(437);
  convert::FieldStyle fields = convert::FieldStyle::kFile;                       // --fields
  std::string dateFormat = std::string(convert::kDefaultDateFormat);             // --date-format
  convert::Paper paper = convert::Paper::kLetter;                                // --paper
  convert::FontNaming fonts = convert::FontNaming::kModern;                      // --fonts
  convert::PackageCompression compression = convert::PackageCompression::kFast;  // --compression
  unsigned width = 0;    // --width: text wrapped at this many columns; 0 one line per paragraph
  bool layout = false;   // --layout: text laid out on a character grid
  bool salvage = false;  // --salvage
  std::uint64_t maxOutput = 0;  // bytes of output; 0: no limit
};

struct ConvertResult {
  std::string output;
  convert::Outcome outcome;  // ok, or a partial or salvaged damaged document's
};
// Renders the whole document into memory as jwconvert converts it with the same options. Throws
// Failure, except for a damaged document whose output is kept (partial or salvaged): that comes
// back with its outcome. A worker process passes `endNow`, which reports the failure of a
// conversion stopped by the limit and does not return (see ConversionRequest).
ConvertResult Convert(const host::FilterLibrary& filter, const Source& source,
                      const ConvertOptions& options,
                      const std::function<void(const Failure&)>& endNow = {});

// jwconvert's --info: the document's facts and the counts of its conversion, with the output
// dropped. `maxOutput` bounds that output in bytes (0: no limit). Throws Failure.
convert::Outcome Describe(const host::FilterLibrary& filter, const Source& source,
                          convert::CodePage codePage, std::uint64_t maxOutput);

// One decoded event, as the EventSink received it: its parameters in their order (EventFields).
struct Event {
  using Kind = host::EventId;
  static constexpr std::size_t kValues = 4;
  Kind kind;
  std::array<std::int32_t, kValues> values{};
  std::string text;
};

// How an event's parameters are kept in an Event, in their order: each integer, code and flag in
// the next of its values; a FontInfo as its number and family, with its name in `text`; a TabStop
// as its four members. The Python module reads them back in the same order.
class EventFields {
 public:
  // The values a parameter of type T takes.
  template <typename T>
  static constexpr std::size_t kValuesOf = 1;

  explicit EventFields(Event& event) noexcept : event_(event) {}

  template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
  void Put(T value) noexcept { event_.values[used_++] = static_cast<std::int32_t>(value); }
  void Put(const host::FontInfo& font) {
    Put(font.number);
    Put(font.family);
    event_.text.assign(font.name);
  }
  void Put(const host::TabStop& stop) noexcept {
    Put(stop.type);
    Put(stop.alignChar);
    Put(stop.leader);
    Put(stop.position);
  }

 private:
  Event& event_;
  std::size_t used_ = 0;
};
template <>
inline constexpr std::size_t EventFields::kValuesOf<host::FontInfo> = 2;
template <>
inline constexpr std::size_t EventFields::kValuesOf<host::TabStop> = 4;

// Reads a document one paragraph per step. The events of a step are held until the caller takes
// them, so memory follows the longest paragraph; `maxPending` bounds it (0: no limit). A reading
// that ends before the end of the document fails as partial once its events are handed out; with
// `salvage` (jwconvert's --salvage) the rest of its text, or the whole of a document that cannot
// be opened or started, is salvaged first and comes as the last step, bounded by `maxPending` as
// one step is.
class EventReader {
 public:
  // Called when `maxPending` stops the reading, with the events so far and the failure a later
  // Next() would throw; a worker process passes one that answers and ends there, since the
  // filter may be far from the break where it would return.
  using StopNow = std::function<void(const std::vector<Event>& events, const Failure& failure)>;

  // Opens the document's stream. Throws Failure.
  EventReader(const host::FilterLibrary& filter, Source source, std::size_t maxPending,
              bool salvage = false, StopNow stopNow = {});
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Replaces `out` with the events of the next step (possibly none). False once the document has
  // ended and every event was handed out. Throws Failure, after the events that came before it
  // were handed out; the reader has then ended.
  bool Next(std::vector<Event>& out);
  // What the reading warned of, once it has ended: long runs of zero bytes, where text may be
  // missing.
  const std::vector<std::string>& warnings() const noexcept { return warnings_; }

 private:
  class Collector;

  // The step after the reading ended, or failed in `failure`: what the reading's outcome is to
  // the caller.
  void AfterReading(const std::optional<Failure>& failure);
  Failure WithSalvageHint(Failure failure) const;

  std::mutex mutex_;  // one step at a time, whichever thread asks
  Source source_;
  std::size_t maxPending_;
  std::unique_ptr<host::HostStreamBase> stream_;
  std::unique_ptr<Collector> collector_;
  bool salvage_;
  std::unique_ptr<convert::DocumentReading> reading_;
  std::optional<Failure> failure_;
  bool ended_ = false;
  std::vector<std::string> warnings_;
};

}  // namespace jw::python
