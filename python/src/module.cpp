// _jwfilter: the host library for Python. The public API (jwfilter/__init__.py) wraps these
// functions; they take a path (str or os.PathLike) or the document's bytes, run the filter with
// the interpreter lock released, and report every failure as HostError(category, message, errno,
// path), which the wrapper turns into the jwfilter.Error classes.
#include <Python.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "convert/render/output_naming.h"
#include "convert/service/byte_size.h"
#include "convert/service/document_info.h"
#include "convert/service/limits.h"
#include "convert/service/option_values.h"
#include "convert/service/report_record.h"
#include "convert/service/run_summary.h"
#include "convert/support/owned_temporary.h"
#include "src/isolated.h"
#include "src/reading.h"
#include "workers/memory_bound.h"

namespace py = pybind11;

namespace jw::python {
namespace {

// A Source with what keeps its bytes alive: the caller's bytes object, or a copy of a mutable
// buffer (bytearray, memoryview), which could change while the filter reads it.
struct HeldSource {
  // When the document comes as bytes, `source.bytes` is a view into `keep` or `copy`, so this
  // struct has to outlive the call or reader that was given `source`.
  Source source;
  py::object keep;
  // Held by pointer so that the characters stay at one address when a HeldSource is moved. A short
  // std::string keeps its text inside itself, and moving it would leave the view in `source`
  // pointing at the old place.
  std::shared_ptr<const std::string> copy;
};

// Paths and names cross as bytes in the file system's encoding, so undecodable names survive.
py::str FromFsBytes(const std::string& bytes) {
  // Needs the interpreter lock, like the other helpers here that touch Python objects, so callers
  // run it before they release the lock or after they have it back.
  PyObject* s =
      PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  // A null result means Python has already set its exception; error_already_set picks that one up,
  // so the caller sees the original error.
  if (s == nullptr) throw py::error_already_set();
  // The decoder returned a new reference; stealing it hands over that count, where borrowing would
  // add a second one and leak the string.
  return py::reinterpret_steal<py::str>(s);
}

std::string ToFsBytes(py::handle text) {
  // PyUnicode_FSConverter takes str, bytes or a path-like object and stores a new bytes reference
  // here. It returns 0 with a Python exception set when it cannot, for example for text with an
  // embedded null character.
  PyObject* encoded = nullptr;
  if (PyUnicode_FSConverter(text.ptr(), &encoded) == 0) throw py::error_already_set();
  auto held = py::reinterpret_steal<py::bytes>(encoded);
  return std::string(held);
}

// Sorts the argument into one of three kinds: bytes are viewed in place, other buffers are copied,
// and paths are left for the filter side to open. The order of the tests matters, and anything
// else is a TypeError. The name is settled at the end because its effect depends on whether a path
// was found.
HeldSource ToSource(py::handle object, const std::optional<py::object>& name) {
  HeldSource held;
  // Tested before the buffer protocol, which bytes objects support too; in the other order an
  // ordinary bytes document would be copied for nothing.
  if (PyBytes_Check(object.ptr())) {
    // The added reference keeps the object alive while the lock is released. A bytes object cannot
    // change, so a view of it is enough.
    held.keep = py::reinterpret_borrow<py::object>(object);
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(object.ptr(), &data, &size);
    held.source.bytes = std::string_view(data, static_cast<std::size_t>(size));
  } else if (PyObject_CheckBuffer(object.ptr()) != 0) {
    py::buffer_info info = py::reinterpret_borrow<py::buffer>(object).request();
    // Accepts one dimension with no gaps between items. A bytearray has stride 1 and item size 1
    // and passes; memoryview(b"abcdef")[::2] has stride 2 with item size 1 and is refused, since
    // copying a plain run of memory would take the wrong bytes. The dimension test comes first, so
    // strides[0] is not read for a zero-dimensional buffer.
    if (info.ndim != 1 || info.strides[0] != info.itemsize)
      throw py::value_error("the document's bytes must be a contiguous buffer");
    // `info.size` counts items, not bytes: a buffer of 10 four-byte integers gives 10 * 4 = 40
    // bytes. The copy is made while `info` still holds the buffer and the lock is held, so no
    // other Python code resizes it meanwhile.
    held.copy = std::make_shared<const std::string>(
        static_cast<const char*>(info.ptr), static_cast<std::size_t>(info.size * info.itemsize));
    held.source.bytes = *held.copy;
  } else if (PyUnicode_Check(object.ptr()) || PyObject_HasAttrString(object.ptr(), "__fspath__")) {
    // os.fspath returns a str or bytes path unchanged and calls __fspath__ on other objects;
    // ToFsBytes takes either result.
    py::object path = py::module_::import("os").attr("fspath")(object);
    held.source.path = ToFsBytes(path);
    held.source.name = *held.source.path;
    // The title is the file name without directory and last extension: "/docs/letter.old.jw" gives
    // "letter.old".
    held.source.title = std::filesystem::path(*held.source.path).stem().string();
  } else {
    throw py::type_error(
        fmt::format("expected a path (str or os.PathLike) or the document's bytes, not {}",
                    std::string(py::str(py::type::handle_of(object).attr("__name__")))));
  }
  // A given name replaces the one used in reports. For a path the title still comes from the path;
  // for bytes, which have no file, the title is taken from the name, so "mail/note.jw" gives
  // "note".
  if (name && !name->is_none()) {
    held.source.name = ToFsBytes(*name);
    if (!held.source.path)
      held.source.title = std::filesystem::path(held.source.name).stem().string();
  } else if (!held.source.path) {
    // Bytes without a name get this placeholder for messages and records, and the title keeps its
    // default.
    held.source.name = "<bytes>";
  }
  return held;
}

// Turns a name into the library's format, or raises ValueError with the library's own explanation.
// The functions below that take `to` go through here, so they refuse a bad name with the same
// words.
convert::Format ToFormat(const std::string& name) {
  if (const auto format = convert::ParseFormat(name)) return *format;
  throw py::value_error(convert::FormatProblem(name));
}

convert::CodePage ToCodePage(const std::string& name) {
  if (const auto codePage = convert::ParseCodePage(name)) return *codePage;
  throw py::value_error(convert::CodePageProblem(name));
}

// convert()'s options as the wrapper checked them (it raises ArgumentError); a value that gets
// here unchecked is still refused, as a ValueError.
ConvertOptions ToConvertOptions(const std::string& to, const std::string& codepage,
                                const std::string& fields, const std::string& dateFormat,
                                const std::string& paper, const std::string& fonts,
                                const std::string& compression, unsigned width, bool layout,
                                bool salvage, std::uint64_t maxOutput) {
  // The values are checked one after another and the first bad one raises, so the caller either
  // gets a complete set of options or none at all.
  ConvertOptions options;
  options.format = ToFormat(to);
  options.codePage = ToCodePage(codepage);
  const auto style = convert::ParseFieldStyle(fields);
  if (!style) throw py::value_error(convert::FieldStyleProblem(fields));
  options.fields = *style;
  // This check works the other way round from the parsers around it: it returns the reason for a
  // refusal, and an empty string means that the format is accepted.
  if (const std::string problem = convert::DateFormatValueProblem(dateFormat); !problem.empty())
    throw py::value_error(problem);
  options.dateFormat = dateFormat;
  const auto sheet = convert::ParsePaper(paper);
  if (!sheet) throw py::value_error(convert::PaperProblem(paper));
  options.paper = *sheet;
  const auto naming = convert::ParseFontNaming(fonts);
  if (!naming) throw py::value_error(convert::FontNamingProblem(fonts));
  options.fonts = *naming;
  const auto deflate = convert::ParsePackageCompression(compression);
  if (!deflate) throw py::value_error(convert::PackageCompressionProblem(compression));
  options.compression = *deflate;
  if (width > convert::kMaxWrapWidth) throw py::value_error(convert::WrapWidthMeaning());
  options.width = width;
  options.layout = layout;
  // Done after the separate checks because it weighs three values together: a width or layout that
  // is fine by itself is still refused when the format is not text. It uses the parsed format, so
  // an alias is judged like the canonical name.
  if (convert::MisplacedTextOption(options.format, width, layout))
    throw py::value_error("width and layout need to=\"text\"");
  options.salvage = salvage;
  options.maxOutput = maxOutput;
  return options;
}

std::vector<std::string> Names(std::span<const std::string_view> names) {
  // The views are copied into owning strings, which pybind11 then turns into a Python list of str.
  return {names.begin(), names.end()};
}

// A path given as str or os.PathLike, as the file system's bytes.
std::string PathBytes(py::handle path) {
  return ToFsBytes(py::module_::import("os").attr("fspath")(path));
}

// A record of the service as Python values; its texts hold paths, so they decode as paths do.
py::object FromJson(const nlohmann::json& value) {
  // Converts recursively, one call for each nested value, and builds Python objects throughout, so
  // it must run with the interpreter lock held. The callers fill the JSON record without the lock
  // and come here afterwards.
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return py::none();
    case nlohmann::json::value_t::boolean:
      return py::bool_(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return py::int_(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      // Unsigned numbers have their own case because those above 2^63 - 1, which fit
      // std::uint64_t, would turn negative if read as std::int64_t.
      return py::int_(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return py::float_(value.get<double>());
    case nlohmann::json::value_t::string:
      return FromFsBytes(value.get<std::string>());
    case nlohmann::json::value_t::array: {
      py::list list;
      for (const auto& item : value) list.append(FromJson(item));
      return list;
    }
    case nlohmann::json::value_t::object: {
      py::dict dict;
      // Keys are decoded as plain UTF-8, unlike the string values, which go through FromFsBytes
      // and so may hold bytes that are not valid text.
      for (const auto& [key, item] : value.items()) dict[py::str(key)] = FromJson(item);
      return dict;
    }
    // Reached for the library's remaining kinds, binary and discarded values, which have no
    // counterpart here.
    default:
      throw py::value_error("a record holds no such value");
  }
}

py::list FormatTable() {
  py::list table;
  for (const auto& format : jw::convert::Formats()) {
    py::dict entry;
    entry["name"] = std::string(format.name);
    entry["aliases"] = Names(format.aliases);
    entry["extension"] = std::string(format.extension);
    entry["mime_type"] = std::string(format.mimeType);
    entry["binary"] = format.binary;
    table.append(std::move(entry));
  }
  return table;
}

py::list CodePageTable() {
  py::list table;
  for (const jw::convert::CodePage page : jw::convert::kCodePages) {
    py::dict entry;
    entry["name"] = std::string(page.name());
    py::list aliases;
    std::string_view rest = page.entry().aliases;
    while (!rest.empty()) {
      // Splits a list separated by single spaces. For "a bc" the first space is at 1: "a" is added
      // and 2 characters go, leaving "bc"; there find gives npos, so substr takes all of it and
      // the whole rest is removed, which ends the loop. Two spaces in a row would give an empty
      // alias.
      const std::size_t space = rest.find(' ');
      aliases.append(std::string(rest.substr(0, space)));
      rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    entry["aliases"] = std::move(aliases);
    entry["number"] = page.number();
    entry["windows_page"] = page.windowsPage().number();
    entry["description"] = std::string(page.entry().description);
    table.append(std::move(entry));
  }
  return table;
}

// Names of the codes the host decodes; an unknown code is passed on as its number.
py::object AttributeName(std::int32_t code) {
  // There is no default case: a code outside the enumeration falls through to the number below,
  // and a compiler that checks switches can point out an enumerator that has no name here. Python
  // code must therefore expect a str or an int. The four functions after this one work the same
  // way.
  switch (static_cast<host::Attribute>(code)) {
    case host::Attribute::kBold:
      return py::str("bold");
    case host::Attribute::kItalic:
      return py::str("italic");
    case host::Attribute::kUnderline:
      return py::str("underline");
    case host::Attribute::kSubscript:
      return py::str("subscript");
    case host::Attribute::kSuperscript:
      return py::str("superscript");
    case host::Attribute::kStrikethrough:
      return py::str("strikethrough");
  }
  return py::int_(code);
}

py::object AlignmentName(std::int32_t code) {
  switch (static_cast<host::Alignment>(code)) {
    case host::Alignment::kLeft:
      return py::str("left");
    case host::Alignment::kRight:
      return py::str("right");
    case host::Alignment::kCentre:
      return py::str("centre");
    case host::Alignment::kJustified:
      return py::str("justified");
  }
  return py::int_(code);
}

py::object TabTypeName(std::int32_t code) {
  switch (static_cast<host::TabType>(code)) {
    case host::TabType::kLeft:
      return py::str("left");
    case host::TabType::kRight:
      return py::str("right");
    case host::TabType::kCentre:
      return py::str("centre");
    case host::TabType::kDecimal:
      return py::str("decimal");
  }
  return py::int_(code);
}

py::object SpecialName(std::int32_t code) {
  switch (static_cast<host::Special>(code)) {
    case host::Special::kTab:
      return py::str("tab");
    case host::Special::kPageBreak:
      return py::str("page_break");
    case host::Special::kLineBreak:
      return py::str("line_break");
    case host::Special::kNonBreakingSpace:
      return py::str("non_breaking_space");
    case host::Special::kOptionalHyphen:
      return py::str("optional_hyphen");
    case host::Special::kNonBreakingHyphen:
      return py::str("non_breaking_hyphen");
    case host::Special::kDateField:
      return py::str("date_field");
    case host::Special::kPageNumberField:
      return py::str("page_number_field");
  }
  return py::int_(code);
}

py::object BreakName(std::int32_t code) {
  switch (static_cast<host::BreakKind>(code)) {
    case host::BreakKind::kParagraph:
      return py::str("paragraph");
    case host::BreakKind::kEndOfDocument:
      return py::str("end_of_document");
  }
  return py::int_(code);
}

// Reads an Event's values back in the order EventFields kept them, as the Python values of the
// event's named tuple.
class PythonValues {
 public:
  // The Python values a parameter of type T gives.
  template <typename T>
  static constexpr std::size_t kCountOf = 1;

  // Keeps a reference, not a copy, so the event has to outlive this object; EventTupleOf::Make
  // uses it within a single call.
  explicit PythonValues(const Event& event) : event_(event) {}

  // The empty type_identity argument carries just the type, so the overload is chosen by the
  // parameter's type without needing a value of it. FontInfo and TabStop have overloads of their
  // own, which win over this template.
  template <typename T>
  void Add(std::type_identity<T>) {
    // Whichever branch is compiled takes one stored number and adds one Python value, which is
    // what the general kCountOf of 1 promises. Types not named here, such as plain integers, come
    // out as int.
    if constexpr (std::is_same_v<T, bool>)
      values_.append(py::bool_(Next() != 0));
    else if constexpr (std::is_same_v<T, host::Attribute>)
      values_.append(AttributeName(Next()));
    else if constexpr (std::is_same_v<T, host::Alignment>)
      values_.append(AlignmentName(Next()));
    else if constexpr (std::is_same_v<T, host::Special>)
      values_.append(SpecialName(Next()));
    else if constexpr (std::is_same_v<T, host::BreakKind>)
      values_.append(BreakName(Next()));
    else if constexpr (std::is_same_v<T, host::TabType>)
      values_.append(TabTypeName(Next()));
    else
      values_.append(py::int_(Next()));
  }
  void Add(std::type_identity<host::FontInfo>) {
    values_.append(py::int_(Next()));
    values_.append(py::int_(Next()));
    // The text is passed as raw bytes, not decoded. It comes from the event's `text`, so this
    // overload adds three values but takes two from the stored numbers.
    values_.append(py::bytes(event_.text));
  }
  void Add(std::type_identity<host::TabStop>) {
    // Reuses the template above, so the tab type is given by name; the three numbers that follow
    // must be read after it, in the order they were stored.
    Add(std::type_identity<host::TabType>{});
    for (int i = 0; i < 3; ++i) values_.append(py::int_(Next()));
  }

  const py::list& values() const noexcept { return values_; }

 private:
  // Moves on by one at each call, so the Add calls must follow the order and number of the stored
  // values. One read too many or too few would shift what the later fields receive.
  std::int32_t Next() noexcept { return event_.values[used_++]; }

  const Event& event_;
  std::size_t used_ = 0;
  py::list values_;
};
// These counts must match what the Add overloads append: two numbers and the text for FontInfo,
// the type and three numbers for TabStop. The static_assert over events.def compares field names
// with these counts, not with the overloads, so change both together. They stand before
// EventTupleOf because a specialization has to be declared before its first use.
template <>
inline constexpr std::size_t PythonValues::kCountOf<host::FontInfo> = 3;
template <>
inline constexpr std::size_t PythonValues::kCountOf<host::TabStop> = 4;

// The named tuple of an event whose EventSink member function is of type Method.
template <typename Method>
struct EventTupleOf;
// Takes the parameter types out of the member function's pointer type, so the events need no
// second description here. References and const are stripped, so `const host::TabStop&` counts as
// host::TabStop.
template <typename... Parameters>
struct EventTupleOf<void (host::EventSink::*)(Parameters...)> {
  // Adds up the values of the parameters. One TabStop and one bool would give 4 + 1 = 5, and the 0
  // at the end covers an event without parameters.
  static constexpr std::size_t kFields =
      (PythonValues::kCountOf<std::remove_cvref_t<Parameters>> + ... + 0);

  static py::object Make(py::handle type, const Event& event) {
    // The fold over the comma operator runs the Add calls from left to right, which matters
    // because each call takes the next stored values. The finished list is then unpacked into the
    // arguments of the named tuple.
    PythonValues values(event);
    (values.Add(std::type_identity<std::remove_cvref_t<Parameters>>{}), ...);
    return type(*values.values());
  }
};

// `PythonFields` brings its own parentheses, so writing it after the function's name makes a call:
// CountFields ("a", "b") is 2.
constexpr std::size_t CountFields(auto... names) { return sizeof...(names); }

// Expands to one compile-time check for each entry of events.def. Adding a parameter to an event
// without naming its Python field, or the reverse, stops the build instead of shifting fields at
// run time.
#define JW_EVENT(Name, Parameters, Arguments, PythonName, PythonFields)                    \
  static_assert(                                                                           \
      EventTupleOf<decltype(&host::EventSink::Name)>::kFields == CountFields PythonFields, \
      "the Python fields of " #Name " are not its values");
#include "host/events.def"

// The events' named tuples as the extension builds them: (name, fields) in the order of the
// event kinds, for the test that keeps jwfilter._events in step.
py::tuple EventFieldNames() {
  py::list events;
// As with CountFields, the field list's own parentheses complete the inner make_tuple call. The
// entries come out in the order of events.def.
#define JW_EVENT(Name, Parameters, Arguments, PythonName, PythonFields) \
  events.append(py::make_tuple(#PythonName, py::make_tuple PythonFields));
#include "host/events.def"
  return py::tuple(events);
}

// Asks Python whether a signal (Ctrl-C) is pending; a busy worker call asks about every 100 ms.
// A handler that raised leaves its exception set, for error_already_set once the call is out.
InterruptCheck PythonInterrupt() {
  return [] {
    // The check is called from inside a worker call, which runs with the lock released, so the
    // lock has to be taken before asking Python anything.
    py::gil_scoped_acquire gil;
    // Nonzero means that a signal handler raised, as the default one for Ctrl-C does. A handler
    // that returns normally gives 0 and the work goes on. Python runs handlers in its main thread,
    // so a call made from another thread gets 0 here.
    return PyErr_CheckSignals() != 0;
  };
}

// The Python side of EventReader: builds the jwfilter._events tuples from each step's events.
class PyEventReader {
 public:
  PyEventReader(py::handle source, std::optional<py::object> name, std::size_t maxPending,
                double timeout, bool isolate, bool salvage, std::uint64_t maxMemory)
      : held_(ToSource(source, name)) {
    // Fetched while the lock is still held and before the document is opened, so a filter that
    // cannot be loaded fails here.
    const auto& filter = Filter();
    // The try block encloses the scope of the release: when Interrupted is thrown, unwinding takes
    // the lock back before the handler runs, and error_already_set needs it there.
    try {
      py::gil_scoped_release release;
      // The time limit, the memory limit and the interrupt check go to the worker alone; a reader
      // in this process runs without them.
      if (isolate)
        isolated_ = std::make_unique<IsolatedEventReader>(filter, held_.source, maxPending, salvage,
                                                          WorkerLimits{timeout, maxMemory},
                                                          PythonInterrupt());
      else
        reader_ = std::make_unique<EventReader>(filter, held_.source, maxPending, salvage);
    } catch (const Interrupted&) {
      // Interrupted carries no details. The exception that the signal handler raised is still set
      // in Python, and this passes it on, usually as KeyboardInterrupt.
      throw py::error_already_set();
    }
  }

  // The next step's events, or None once the document has ended.
  py::object NextBatch() {
    // Looked up at the first step and then kept, so loading the extension does not depend on
    // jwfilter._events. The tuple is indexed by event kind, so its order must be that of the
    // kinds.
    if (!types_) types_ = py::module_::import("jwfilter._events").attr("EVENT_TYPES");
    bool more = false;
    try {
      py::gil_scoped_release release;
      // The events are collected without the lock, as plain C++ values; the Python tuples are
      // built from them below, once the lock is held again.
      more = isolated_ ? isolated_->Next(events_, PythonInterrupt()) : reader_->Next(events_);
    } catch (const Interrupted&) {
      throw py::error_already_set();
    }
    if (!more) return py::none();
    // Created at full length with empty slots, which the loop fills by index.
    py::list batch(events_.size());
    const py::tuple types = *types_;
    for (std::size_t i = 0; i < events_.size(); ++i) {
      const Event& e = events_[i];
      // A borrowed handle is enough, because `types` keeps the tuple and its entries alive through
      // the loop.
      const py::handle type = types[static_cast<std::size_t>(e.kind)];
      py::object item;
      // events.def supplies one case for each event, and each builds the tuple from that event's
      // own parameter types.
      switch (e.kind) {
#define JW_EVENT(Name, ...)                                               \
  case host::EventId::k##Name:                                            \
    item = EventTupleOf<decltype(&host::EventSink::Name)>::Make(type, e); \
    break;
#include "host/events.def"
      }
      // PyList_SET_ITEM takes over the reference it is given, so release() must give it up;
      // otherwise `item` would drop it as well and the list would hold a freed object.
      PyList_SET_ITEM(batch.ptr(), static_cast<Py_ssize_t>(i), item.release().ptr());
    }
    // Empties the buffer but keeps the vector itself as a member, so later steps can reuse its
    // storage.
    events_.clear();
    return batch;
  }

  // What the reading warned of, once it has ended.
  py::list Warnings() const {
    py::list out;
    for (const std::string& w : isolated_ ? isolated_->warnings() : reader_->warnings())
      out.append(FromFsBytes(w));
    return out;
  }

 private:
  // Declared first and so destroyed last: members go in reverse order, and the readers end before
  // the bytes they may still refer to.
  HeldSource held_;
  // The constructor sets one of these two pointers, or throws. NextBatch and Warnings choose by
  // whether `isolated_` is set.
  std::unique_ptr<EventReader> reader_;            // in this process
  std::unique_ptr<IsolatedEventReader> isolated_;  // or in a worker
  std::vector<Event> events_;
  std::optional<py::tuple> types_;
};

// Failure reaches Python as jwfilter._jwfilter.HostError(category, message, errno, path, status).
void RegisterHostError(py::module_& m) {
  // Static because the translator below is a lambda without captures, as pybind11 wants a plain
  // function; it can still reach an object of static storage.
  static py::exception<Failure> hostError(m, "HostError");
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Rethrowing is how the type is found out. Anything other than a Failure leaves this
      // function again, and pybind11 offers it to the next translator.
      if (p) std::rethrow_exception(p);
    } catch (const Failure& f) {
      // Python spreads a tuple given as the exception's value over the constructor's arguments, so
      // the five parts become `args` in this order. An error number of 0, an empty path and an
      // empty status arrive as None.
      py::tuple args =
          py::make_tuple(std::string(jw::host::CategoryName(f.category)), FromFsBytes(f.message),
                         f.err != 0 ? py::object(py::int_(f.err)) : py::object(py::none()),
                         f.path.empty() ? py::object(py::none()) : py::object(FromFsBytes(f.path)),
                         f.status.empty() ? py::object(py::none()) : py::object(py::str(f.status)));
      PyErr_SetObject(hostError.ptr(), args.ptr());
    }
  });
}

// What is done to one document: identify, convert, info.
void RegisterDocumentCalls(py::module_& m) {
  m.def(
      "identify",
      [](py::handle source, std::optional<py::object> name) {
        // Stays in scope until the call returns, so the document's bytes outlive the stretch
        // without the lock.
        HeldSource held = ToSource(source, name);
        const auto& filter = Filter();
        nlohmann::json record;
        {
          // The record is a C++ value, so it can be filled without the lock. The inner block ends
          // the release before FromJson starts making Python objects.
          py::gil_scoped_release release;
          record =
              jw::convert::IdentificationRecord(held.source.name, Identify(filter, held.source));
        }
        return FromJson(record);
      },
      py::arg("source"), py::arg("name") = py::none(),
      "The record jwconvert --identify --json prints for the document, as a dict.");

  m.def(
      "convert",
      [](py::handle source, const std::string& to, const std::string& codepage,
         std::optional<py::object> name, std::uint64_t maxOutput, double timeout, bool isolate,
         bool salvage, const std::string& fields, const std::string& dateFormat,
         const std::string& paper, unsigned width, bool layout, std::uint64_t maxMemory,
         const std::string& fonts, const std::string& compression) {
        // Checked before the source is read, so a bad option raises without copying a buffer or
        // loading the filter.
        const ConvertOptions options =
            ToConvertOptions(to, codepage, fields, dateFormat, paper, fonts, compression, width,
                             layout, salvage, maxOutput);
        HeldSource held = ToSource(source, name);
        const auto& filter = Filter();
        ConvertResult result;
        try {
          py::gil_scoped_release release;
          // `timeout` and `max_memory` take effect in a worker; without `isolate` the conversion
          // runs to its end in this process, with no interrupt check.
          result = isolate ? ConvertIsolated(filter, held.source, options,
                                             WorkerLimits{timeout, maxMemory}, PythonInterrupt())
                           : Convert(filter, held.source, options);
        } catch (const Interrupted&) {
          throw py::error_already_set();
        }
        // py::bytes copies the output, so for a moment it is in memory twice. Clearing and
        // shrinking the string below gives its copy back before the rest of the result is built.
        py::bytes output(result.output);
        result.output.clear();
        result.output.shrink_to_fit();
        const auto& o = result.outcome;
        // Damage is returned beside the output, not raised, because the output is kept. Its path
        // is None when the document came as bytes.
        const py::object damage =
            o.ok() ? py::object(py::none())
                   : py::object(py::make_tuple(jw::convert::StatusName(o), FromFsBytes(o.message),
                                               held.source.path ? FromFsBytes(*held.source.path)
                                                                : py::object(py::none())));
        py::list warnings;
        for (const std::string& warning : o.warnings) warnings.append(FromFsBytes(warning));
        return py::make_tuple(output, o.layoutVersion, o.characters, o.paragraphs, damage,
                              warnings);
      },
      py::arg("source"), py::arg("to"), py::arg("codepage"), py::arg("name") = py::none(),
      py::arg("max_output") = 0, py::arg("timeout") = 0.0, py::arg("isolate") = false,
      py::arg("salvage") = false, py::arg("fields") = "file",
      py::arg("date_format") = std::string(convert::kDefaultDateFormat),
      py::arg("paper") = "letter", py::arg("width") = 0u, py::arg("layout") = false,
      py::arg("max_memory") = 0, py::arg("fonts") = "modern", py::arg("compression") = "fast",
      "(output bytes, layout version or -1, characters, paragraphs, damage, warnings) for the "
      "document; damage is None, or (status, message, path) for a damaged document whose output "
      "is kept (status \"partial\" or \"salvaged\"); warnings a list of messages.");

  m.def(
      "info",
      [](py::handle source, const std::string& codepage, std::optional<py::object> name,
         std::uint64_t maxOutput) {
        // The code page is checked first, so a wrong name fails before the source is looked at.
        const auto codePage = ToCodePage(codepage);
        HeldSource held = ToSource(source, name);
        const auto& filter = Filter();
        nlohmann::json record;
        {
          py::gil_scoped_release release;
          record = jw::convert::InfoRecord(held.source.name,
                                           Describe(filter, held.source, codePage, maxOutput));
        }
        return FromJson(record);
      },
      py::arg("source"), py::arg("codepage"), py::arg("name") = py::none(),
      py::arg("max_output") = 0,
      "The record jwconvert --info --json prints for the document, as a dict.");
}

// Formats, code pages and the names of outputs, as jwconvert knows them.
void RegisterNames(py::module_& m) {
  m.def(
      "format_name",
      [](const std::string& name) { return std::string(jw::convert::FormatName(ToFormat(name))); },
      py::arg("name"), "The canonical name of an output format or one of its aliases.");
  m.def(
      "codepage_name",
      [](const std::string& name) {
        return std::string(jw::convert::CodePageName(ToCodePage(name)));
      },
      py::arg("name"), "The canonical name of a code page or one of its aliases.");
  m.def(
      "value_problem",
      [](const std::string& option, const std::string& value) {
        // An empty string means that the value is accepted, so an option name not listed here must
        // not end in one; it raises ValueError below.
        if (option == "to") return convert::FormatProblem(value);
        if (option == "codepage") return convert::CodePageProblem(value);
        if (option == "fields") return convert::FieldStyleProblem(value);
        if (option == "paper") return convert::PaperProblem(value);
        if (option == "date_format") return convert::DateFormatValueProblem(value);
        if (option == "fonts") return convert::FontNamingProblem(value);
        if (option == "compression") return convert::PackageCompressionProblem(value);
        throw py::value_error("no option " + option);
      },
      py::arg("option"), py::arg("value"),
      "Why jwconvert refuses `value` for the option (to, codepage, fields, paper, date_format, "
      "fonts, compression), "
      "or an empty string when it takes it.");
  m.def(
      "misplaced_text_option",
      [](const std::string& to, unsigned width, bool layout) -> std::optional<std::string> {
        // ToFormat raises ValueError for an unknown format, so None stands for a known format with
        // no misplaced option.
        const auto option = convert::MisplacedTextOption(ToFormat(to), width, layout);
        if (!option) return std::nullopt;
        return std::string(*option == convert::TextOnlyOption::kLayout ? "layout" : "width");
      },
      py::arg("to"), py::arg("width"), py::arg("layout"),
      "The text-only option (\"layout\" or \"width\") set for a format that is not text, "
      "which jwconvert refuses; None when there is none.");
  m.attr("MAX_WIDTH") = convert::kMaxWrapWidth;
  m.attr("WIDTH_MEANING") = convert::WrapWidthMeaning();
  m.attr("DEFAULT_DATE_FORMAT") = std::string(convert::kDefaultDateFormat);
  m.def("format_names", [] { return Names(jw::convert::FormatNames()); });
  m.def("formats", &FormatTable,
        "Each output format: {name, aliases, extension, mime_type, binary}, as jwconvert knows "
        "them.");
  m.def(
      "output_name",
      [](py::handle path, const std::string& to) {
        return FromFsBytes(jw::convert::OutputNameFor(PathBytes(path), ToFormat(to)).string());
      },
      py::arg("path"), py::arg("to"),
      "The name jwconvert gives the output of `path` in a converted tree.");
  m.def(
      "output_names",
      [](const py::list& paths, const std::string& to, bool keepWholeNames) {
        // All inputs are gathered before the names are asked for, because a name can depend on the
        // others: "a/x.one" and "a/x.two" share the stem "x". Calling output_name for each path
        // would miss that.
        std::vector<std::filesystem::path> inputs;
        for (const auto& path : paths) inputs.emplace_back(PathBytes(path));
        py::list names;
        for (const auto& name : jw::convert::OutputNamesFor(inputs, ToFormat(to), keepWholeNames))
          names.append(FromFsBytes(name.string()));
        return names;
      },
      py::arg("paths"), py::arg("to"), py::arg("keep_whole_names") = false,
      "The names jwconvert gives the outputs of `paths` (relative to the tree) together: inputs "
      "of one directory that share a stem keep their whole names.");
  m.def("codepage_names", [] { return Names(jw::convert::CodePageNames()); });
  m.def("codepages", &CodePageTable,
        "Each code page: {name, aliases, number, windows_page, description}, as jwconvert knows "
        "them.");
  m.def(
      "to_unicode",
      [](int byte, const std::string& codepage) {
        // Taken as an int so that a value such as 256 gets this message; after the check the cast
        // to std::uint8_t loses nothing.
        if (byte < 0 || byte > 255) throw py::value_error("a byte is 0 to 255");
        const char32_t c =
            jw::convert::ToUnicode(ToCodePage(codepage), static_cast<std::uint8_t>(byte));
        // Gives a str of one character, or null with an exception set when the number is not a
        // valid code point.
        PyObject* text = PyUnicode_FromOrdinal(static_cast<int>(c));
        if (text == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::str>(text);
      },
      py::arg("byte"), py::arg("codepage") = "437");
  m.def(
      "filter_path", [] { return FromFsBytes(Filter().path().string()); },
      "Loads the filter if needed; the path it was loaded from.");
}

// jwconvert's policy: exit codes, sizes, limits, the report line and the summary.
void RegisterPolicy(py::module_& m) {
  m.attr("EXIT_OK") = static_cast<int>(jw::convert::kExitOk);
  m.attr("EXIT_IO") = static_cast<int>(jw::convert::kExitIo);
  m.attr("EXIT_USAGE") = static_cast<int>(jw::convert::kExitUsage);
  m.attr("EXIT_NOT_THIS_FORMAT") = static_cast<int>(jw::convert::kExitNotThisFormat);
  m.attr("EXIT_DAMAGED") = static_cast<int>(jw::convert::kExitDamaged);
  m.attr("EXIT_LIMIT") = static_cast<int>(jw::convert::kExitLimit);
  m.def(
      "exit_code",
      [](const std::string& status) {
        // Goes from the status text to the library's error and from there to the exit code, so
        // Python needs no table of its own.
        return jw::convert::ExitCodeFor(jw::convert::ErrorForStatus(status));
      },
      py::arg("status"), "jwconvert's exit code for a document of this report status.");
  m.def("more_severe", &jw::convert::MoreSevere, py::arg("a"), py::arg("b"),
        "The exit code that wins when documents end in `a` and `b`.");
  m.def("exit_status_help", &jw::convert::ExitStatusHelp, "What the exit codes mean, for help.");
  m.def(
      "parse_size",
      [](const std::string& text) {
        const auto size = jw::convert::ParseByteSize(text);
        // A size that cannot be read has no `bytes`, and its `error` text becomes the ValueError's
        // message.
        if (!size.bytes) throw py::value_error(size.error);
        return *size.bytes;
      },
      py::arg("text"), "A byte count as jwconvert's --max-output reads it: 4096, 50MB, 1GiB.");
  m.attr("DEFAULT_MAX_OUTPUT") = jw::convert::kDefaultMaxOutput;
  m.attr("DEFAULT_TIMEOUT") = jw::convert::kDefaultTimeoutSeconds;
  m.attr("DEFAULT_MAX_MEMORY") = jw::convert::kDefaultMaxMemory;
  // False in a sanitizer build, whose workers run without a memory bound.
  m.attr("MEMORY_BOUND_WORKS") = jw::workers::MemoryBoundWorks();
  m.attr("MAX_TIMEOUT") = jw::convert::kMaxTimeoutSeconds;
  m.def(
      "time_limit_message", [](double seconds) { return jw::convert::TimeLimitMessage(seconds); },
      py::arg("seconds"),
      "How a document stopped by the time limit is reported, without its path.");
  m.def(
      "run_summary",
      [](const std::vector<std::string>& statuses, double seconds) {
        // One outcome for each status, with nothing but the error filled in; the other members
        // keep their defaults.
        std::vector<jw::convert::Outcome> outcomes(statuses.size());
        for (std::size_t i = 0; i < statuses.size(); ++i)
          outcomes[i].error = jw::convert::ErrorForStatus(statuses[i]);
        return jw::convert::RunSummary(outcomes, "documents converted", seconds);
      },
      py::arg("statuses"), py::arg("seconds"),
      "jwconvert's closing line for documents of these report statuses.");
  m.def(
      "report_line",
      [](py::handle path, const std::string& status, py::handle error, double milliseconds) {
        jw::convert::Outcome outcome;
        outcome.error = jw::convert::ErrorForStatus(status);
        // Encoded the way FromFsBytes decodes, so a message that quotes an undecodable path gets
        // its original bytes back. The default "" gives an empty message.
        outcome.message = ToFsBytes(error);
        outcome.milliseconds = milliseconds;
        const std::string input = PathBytes(path);
        return jw::convert::JsonLine(
            jw::convert::ReportRecord(input, outcome, jw::convert::InputFileFacts(input)));
      },
      py::arg("path"), py::arg("status"), py::arg("error") = "", py::arg("milliseconds") = 0.0,
      "jwconvert's --report line for a document that was not converted (no output; the size and "
      "modification time of the file at `path`, when it is one).");
}

// Temporaries and the workers that outlive a call.
void RegisterHousekeeping(py::module_& m) {
  m.def(
      "remove_orphaned_temporaries",
      [](py::handle dir) { jw::convert::RemoveOrphanedTemporaries(PathBytes(dir)); },
      py::arg("dir"),
      "Removes the temporaries in `dir` that runs of jwconvert or of this package left when "
      "they were killed.");
  m.def(
      "owned_temporary_pattern",
      [](const std::string& stem) { return jw::convert::OwnedTemporaryPattern(stem); },
      py::arg("stem"),
      "A name for a temporary of this process, with XXXXXX to fill in, that such a sweep removes "
      "once the process has ended.");

  // Workers that die with the interpreter would leave their scratch directories behind.
  py::module_::import("atexit").attr("register")(py::cpp_function([] {
    // Lets other Python threads run while the workers are being ended. EndIdleWorkers touches no
    // Python objects, so it does not need the lock.
    py::gil_scoped_release release;
    EndIdleWorkers();
  }));
}

// The events of a reading, and the reader that yields them a step at a time.
void RegisterEvents(py::module_& m) {
  m.attr("EVENT_FIELDS") = EventFieldNames();

  // The wrapped object owns its reader: when Python drops it before the document has ended, the
  // destructor runs and an isolated reader ends its worker.
  py::class_<PyEventReader>(m, "_EventReader")
      .def(py::init<py::handle, std::optional<py::object>, std::size_t, double, bool, bool,
                    std::uint64_t>(),
           py::arg("source"), py::arg("name") = py::none(), py::arg("max_pending") = 0,
           py::arg("timeout") = 0.0, py::arg("isolate") = false, py::arg("salvage") = false,
           py::arg("max_memory") = 0)
      .def("next_batch", &PyEventReader::NextBatch)
      .def("warnings", &PyEventReader::Warnings);
}

}  // namespace
}  // namespace jw::python

// Runs when the module is imported, with the lock held. An exception from one of these steps makes
// the import fail, so Python does not get a half-filled module.
PYBIND11_MODULE(_jwfilter, m) {
  using namespace jw::python;
  m.doc() = "The jwfilter host library; use the jwfilter package rather than this module.";
  RegisterHostError(m);
  RegisterDocumentCalls(m);
  RegisterNames(m);
  RegisterPolicy(m);
  RegisterHousekeeping(m);
  RegisterEvents(m);
}
