#include "src/reading.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <tuple>
#include <type_traits>

#include "convert/service/conversion_service.h"

namespace jw::python {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLibraryName = "libjwfilter.so";
// How the package's users ask for a damaged document's salvage.
constexpr const char* kSalvageHint = "salvage=True recovers what the file still holds";

// The outcome must hold an error, since it is dereferenced unchecked; callers test for that first.
// The system error number is 0 here because only CheckOpenable knows one.
Failure FromOutcome(const convert::Outcome& outcome, const Source& source) {
  return Failure{*outcome.error, outcome.message, 0, source.path.value_or(""), {}};
}

// The checks FileStream::Open makes, done first so that the caller learns the system's error
// number, and without blocking on a FIFO or a device (FileStream::Open would wait for a writer).
void CheckOpenable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Saved at once, because building the message below may itself change errno.
    const int err = errno;
    throw Failure{host::ErrorCategory::kIo,
                  host::SystemError(path, "cannot open", err).what(),
                  err,
                  path,
                  {}};
  }
  struct stat st {};
  int err = 0;
  // The result goes into err rather than being thrown here, so that the descriptor is closed on
  // every path. Opening a directory read-only succeeds, so EISDIR has to be supplied by hand; a
  // FIFO or a device gets EINVAL.
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  ::close(fd);
  if (err != 0)
    throw Failure{host::ErrorCategory::kIo,
                  host::SystemError(path, "cannot read", err).what(),
                  err,
                  path,
                  {}};
}

// Opens the source's stream once CheckOpenable() has passed. Throws host::Error.
std::unique_ptr<host::HostStreamBase> OpenChecked(const Source& source) {
  // A missing path is what selects the bytes, so an empty byte string is still a document, of
  // length 0.
  if (!source.path) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(source.bytes.data());
    return std::make_unique<host::MemoryStream>(
        std::span<const std::uint8_t>(data, source.bytes.size()));
  }
  return host::FileStream::Open(*source.path);
}

// How the conversion service opens the source, once a file is known to open. Throws Failure.
convert::StreamOpener Opener(const Source& source) {
  // Runs while the caller is still evaluating its arguments, before the service is entered, so
  // this Failure reaches the caller directly with its error number.
  if (source.path) CheckOpenable(*source.path);
  // Holds the source by reference: the callback must not outlive it. The callers here use it only
  // within one service call.
  return [&source] { return OpenChecked(source); };
}

// Makes this module's exported names (UTGetGlobalOption above all) visible to libraries loaded
// after it. Python loads extension modules with RTLD_LOCAL, and the filter binds
// UTGetGlobalOption from the global scope when it is loaded.
void ExportHostSymbols() {
  Dl_info info{};
  // dladdr returns 0 on failure. The function's own address serves as an address known to lie
  // inside this module.
  if (dladdr(reinterpret_cast<void*>(&ExportHostSymbols), &info) == 0 || info.dli_fname == nullptr)
    return;
  // RTLD_NOLOAD loads nothing new: it finds the module already in memory and RTLD_GLOBAL promotes
  // it. dlclose gives back only the extra reference, and the promotion stays.
  if (void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL)) dlclose(self);
}

// Runs `fn`, turning whatever escapes into a Failure with the messages jwconvert gives.
template <typename Fn>
auto Guarded(const Source& source, Fn&& fn) {
  try {
    // Failure does not derive from std::exception, so one thrown inside `fn`, such as
    // CheckOpenable's, passes through unchanged and keeps its error number.
    return fn();
  } catch (const std::exception&) {
    throw FromOutcome(convert::FailedOutcome(std::current_exception(), source.name), source);
  }
}

}  // namespace

fs::path ModuleDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ExportHostSymbols), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::error_code ec;
  // Symbolic links are resolved so that the search happens beside the real file. If that fails,
  // the loader's own spelling of the path is used.
  const fs::path module = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path(info.dli_fname).parent_path() : module.parent_path();
}

const host::FilterLibrary& Filter() {
  // Stays null when loading throws, so a later call tries again; after a success each call returns
  // the same library.
  static std::unique_ptr<host::FilterLibrary> loaded;
  if (loaded) return *loaded;
  // Must come before Load, because the filter looks up the host's symbols as it is loaded.
  ExportHostSymbols();
  std::optional<fs::path> where;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("JWFILTER_LIBRARY"); env != nullptr && *env != '\0') {
    where = fs::path(env);
  } else if (const auto dir = ModuleDirectory(); !dir.empty()) {
    std::error_code ec;
    // If the file is not there, `where` stays empty and Load is left to search for itself.
    if (fs::exists(dir / kLibraryName, ec)) where = dir / kLibraryName;
  }
  try {
    loaded = std::make_unique<host::FilterLibrary>(host::FilterLibrary::Load(where));
  } catch (const host::Error& e) {
    throw Failure{e.category(), e.what(), 0, {}, {}};
  }
  return *loaded;
}

convert::Outcome Identify(const host::FilterLibrary& filter, const Source& source) {
  auto outcome = convert::IdentifyDocument(filter, Opener(source), source.name);
  // A wrong format or damage is an answer to the question asked, so both are returned; any other
  // error is thrown.
  if (outcome.error && outcome.error != host::ErrorCategory::kNotThisFormat &&
      outcome.error != host::ErrorCategory::kDamaged)
    throw FromOutcome(outcome, source);
  return outcome;
}

ConvertResult Convert(const host::FilterLibrary& filter, const Source& source,
                      const ConvertOptions& options,
                      const std::function<void(const Failure&)>& endNow) {
  convert::StringOutput output(options.maxOutput);
  convert::ConversionRequest request;
  request.documentName = source.name;
  request.format = options.format;
  request.paper = options.paper;
  request.render.codePage = options.codePage;
  request.render.fields = options.fields;
  request.render.dateFormat = options.dateFormat;
  request.render.fonts = options.fonts;
  request.render.compression = options.compression;
  request.render.wrapWidth = options.width;
  request.render.layout = options.layout;
  request.render.title = source.title;
  request.limitName = "max_output";
  // As in jwconvert, the limit is on bytes of output alone.
  request.maxOutputCalls = convert::OutputCallCeiling(options.maxOutput);
  if (endNow)
    request.endNow = [&](const convert::Outcome& outcome) { endNow(FromOutcome(outcome, source)); };
  request.salvage = options.salvage;
  request.salvageHint = kSalvageHint;
  ConvertResult result;
  result.outcome = convert::ConvertDocument(filter, Opener(source), output, request);
  if (!result.outcome.hasOutput()) throw FromOutcome(result.outcome, source);
  result.output = std::move(output.text());
  return result;
}

convert::Outcome Describe(const host::FilterLibrary& filter, const Source& source,
                          convert::CodePage codePage, std::uint64_t maxOutput) {
  convert::ConversionRequest request;
  request.documentName = source.name;
  request.render.codePage = codePage;
  request.render.title = source.title;
  request.limitName = "max_output";
  auto outcome = convert::DescribeDocumentFile(filter, Opener(source), request, maxOutput);
  // Stricter than Convert: here a damaged document throws even if part of it could be read.
  if (!outcome.ok()) throw FromOutcome(outcome, source);
  return outcome;
}

// Keeps each event as it arrives, and asks the conversion to stop when too many are waiting.
class EventReader::Collector final : public host::EventSink {
 public:
  std::vector<Event> events;

#define JW_EVENT(Name, Parameters, Arguments, ...) \
  void Name Parameters override { Add(host::EventId::k##Name, std::tie Arguments); }
#include "host/events.def"

 private:
  template <typename... Args>
  void Add(host::EventId kind, std::tuple<Args...> args) {
    static_assert((EventFields::kValuesOf<std::remove_cvref_t<Args>> + ... + 0) <= Event::kValues,
                  "an event with more values than an Event holds");
    EventFields fields(events.emplace_back(Event{kind, {}, {}}));
    std::apply([&](const auto&... arg) { (fields.Put(arg), ...); }, args);
  }
};

EventReader::EventReader(const host::FilterLibrary& filter, Source source, std::size_t maxPending,
                         bool salvage, StopNow stopNow)
    : source_(std::move(source)),
      maxPending_(maxPending),
      collector_(std::make_unique<Collector>()),
      salvage_(salvage) {
  Guarded(source_, [&] {
    if (source_.path) CheckOpenable(*source_.path);
    stream_ = OpenChecked(source_);
    host::ConversionOptions options;
    options.documentName = source_.name;
    options.pauseAtParagraphs = true;
    if (maxPending_ != 0) {
      options.stopRequested = [this] { return collector_->events.size() >= maxPending_; };
      options.stopMessage =
          fmt::format("a paragraph produces more than {} events (max_pending)", maxPending_);
      if (stopNow) {
        options.onStop = [this, stopNow, message = options.stopMessage] {
          stopNow(collector_->events,
                  Failure{host::ErrorCategory::kLimitExceeded,
                          fmt::format("{}: conversion stopped: {}", source_.name, message),
                          0,
                          source_.path.value_or(""),
                          {}});
        };
      }
    }
    convert::ReadingSetup setup;
    setup.conversion = std::move(options);
    setup.salvage = salvage_;
    if (maxPending_ != 0)
      setup.salvageLimits.stopRequested = [this] {
        return collector_->events.size() >= maxPending_;
      };
    reading_ =
        std::make_unique<convert::DocumentReading>(filter, *stream_, *collector_, std::move(setup));
  });
}

// Defined here, where Collector is a complete type, as unique_ptr needs. Members go in reverse
// order of declaration, so conversion_ is destroyed before the sinks and the stream it was given.
EventReader::~EventReader() = default;

bool EventReader::Next(std::vector<Event>& out) {
  std::lock_guard lock(mutex_);
  out.clear();
  if (failure_) {
    const Failure failure = std::move(*failure_);
    failure_.reset();
    throw failure;
  }
  if (ended_) return false;
  std::optional<Failure> failed;
  try {
    Guarded(source_, [&] {
      if (!reading_->Step()) ended_ = true;
    });
  } catch (const Failure& failure) {
    ended_ = true;
    failed = failure;
  }
  if (ended_) AfterReading(failed);
  // The events that came before a failure are handed out first; the next step raises it.
  if (failure_ && collector_->events.empty()) {
    const Failure failure = std::move(*failure_);
    failure_.reset();
    throw failure;
  }
  collector_->events.swap(out);
  // A step that gave nothing (the document ended right after its last break) ends the reading.
  return !out.empty() || !ended_;
}

// As the conversion service words it for a request with the package's hint.
Failure EventReader::WithSalvageHint(Failure failure) const {
  if (!salvage_ && failure.category == host::ErrorCategory::kDamaged)
    failure.message += std::string("; ") + kSalvageHint;
  return failure;
}

void EventReader::AfterReading(const std::optional<Failure>& failed) {
  if (failed) {
    failure_ = WithSalvageHint(*failed);
    return;
  }
  const convert::Outcome& outcome = reading_->outcome();
  warnings_ = outcome.warnings;
  if (reading_->salvageStopped()) {
    failure_ = Failure{host::ErrorCategory::kLimitExceeded,
                       fmt::format("{}: conversion stopped: the salvaged text produces more than "
                                   "{} events (max_pending)",
                                   source_.name, maxPending_),
                       0,
                       source_.path.value_or(""),
                       {}};
    return;
  }
  if (outcome.ok()) return;
  const std::string path = source_.path.value_or("");
  switch (outcome.completeness) {
    case convert::Completeness::kPartial:
      failure_ = WithSalvageHint(Failure{*outcome.error, outcome.message, 0, path, "partial"});
      break;
    case convert::Completeness::kSalvaged:
      failure_ = Failure{*outcome.error, outcome.message, 0, path, "salvaged"};
      break;
    case convert::Completeness::kComplete:
      // The salvage found no text: the reading's own failure stands.
      failure_ = Failure{*outcome.error, outcome.message, 0, path, {}};
      break;
  }
}

}  // namespace jw::python
