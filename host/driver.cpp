#include "host/driver.h"

#include <fmt/format.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "host/document_probe.h"
#include "host/file_kind.h"
#include "host/text_extent.h"

namespace jw::host {
namespace {

constexpr std::int32_t kOpenNotThisFormat = JW_RESULT_FAILED;
constexpr std::int32_t kOpenDamaged = JW_RESULT_DAMAGED;
constexpr std::size_t kFileInfoSize = 64;
// The filter sends bytes from here on as characters and drops the ones below.
constexpr std::uint8_t kFirstPrintable = 32;
static_assert(kFileInfoSize >= JW_FILE_INFO_MIN_SIZE);

// Valid only after the constructor has stored the Conversion's address in user word 1. The address
// stays good because a Conversion can be neither copied nor assigned.
Conversion& From(std::uint64_t user1) {
  return *reinterpret_cast<Conversion*>(static_cast<std::uintptr_t>(user1));
}

}  // namespace

// The output routines the filter calls. Each finds its Conversion through user word 1 and never
// lets an exception out, since the caller is C code.
struct OutputRoutines {
  template <typename Fn>
  static void Guarded(std::uint64_t user1, Fn&& fn) noexcept {
    Conversion& c = From(user1);
    // Counted before forwarding, so the ceiling test in Forwarding includes the present call.
    // Characters have their own counter, and OutputCalls adds the two.
    ++c.stats_.outputCalls;
    Forward(c, std::forward<Fn>(fn));
  }

  template <typename Fn>
  static void Forward(Conversion& c, Fn&& fn) noexcept {
    // The sink sees an event: its state may change, so it reopens the run itself.
    c.run_->Close();
    if (!c.Forwarding()) return;
    try {
      if (c.characterHeld_) {
        c.SendHeldCharacter();
        // The character's event may have opened the run; the sink reopens it after this one.
        c.run_->Close();
      }
      fn(c.sink_);
    } catch (...) {
      c.Fail(std::current_exception());
    }
  }

  // The one call per character: kept to a few instructions and no call while the sink's run
  // takes the character. The limits are checked on the next event instead, which comes at the
  // latest when the run's buffer is full.
  static void Char(std::uint16_t ch, std::uint64_t u1, std::uint64_t) {
    Conversion& c = From(u1);
    ++c.stats_.characters;
    if (c.run_->Take(static_cast<std::uint8_t>(ch & 0xFF))) return;
    CharEvent(c, static_cast<std::uint8_t>(ch & 0xFF));
  }
  // A character the run does not take is held until the next call, which sends it first. It was
  // let through when it was held, so sending it asks no second time.
  [[gnu::noinline]] static void CharEvent(Conversion& c, std::uint8_t byte) {
    c.run_->Close();
    if (c.characterHeld_ && !c.stopping_) {
      try {
        c.SendHeldCharacter();
      } catch (...) {
        c.Fail(std::current_exception());
        return;
      }
      // The sink may have opened its run again for the characters that follow.
      if (c.run_->Take(byte)) return;
      c.run_->Close();
    }
    if (!c.Forwarding()) return;
    c.heldCharacter_ = byte;
    c.characterHeld_ = true;
  }
  static void Special(std::int32_t code, std::uint64_t u1, std::uint64_t) {
    Guarded(u1, [code](EventSink& s) { s.SpecialCharacter(static_cast<jw::host::Special>(code)); });
  }
  static void CharHeight(std::uint16_t height, std::uint64_t u1, std::uint64_t) {
    Guarded(u1, [height](EventSink& s) { s.CharHeight(height); });
  }
  static void TabStop(const TabStopRecord* rec, std::uint64_t u1, std::uint64_t) {
    if (rec == nullptr) return;
    const jw::host::TabStop stop{static_cast<TabType>(rec->type), rec->alignChar, rec->leader,
                                 rec->position};
    Guarded(u1, [&stop](EventSink& s) { s.TabStopDefined(stop); });
  }
  static std::uint16_t Break(std::uint16_t kind, std::int32_t, std::uint64_t u1, std::uint64_t) {
    Conversion& c = From(u1);
    if (kind == JW_BREAK_END_OF_DOCUMENT && !c.cutAtMissingData_ && !c.stopping_) {
      ++c.stats_.outputCalls;
      c.endHeld_ = true;
      return c.AnswerBreak(kind);
    }
    if (kind == JW_BREAK_PARAGRAPH) {
      ++c.stats_.paragraphs;
      if (!c.cutAtMissingData_) c.charactersAtParagraphEnd_ = c.stats_.characters;
    }
    Guarded(u1, [kind](EventSink& s) { s.Break(static_cast<BreakKind>(kind)); });
    return c.AnswerBreak(kind);
  }
  static void SectionStart(std::int32_t a, std::int32_t b, std::int32_t cc, std::uint64_t u1,
                           std::uint64_t) {
    Guarded(u1, [=](EventSink& s) { s.SectionStart(a, b, cc); });
  }
  static void FontById(std::uint16_t id, std::uint64_t u1, std::uint64_t) {
    Guarded(u1, [id](EventSink& s) { s.Font(id); });
  }
  static void ParaSpacing(std::int32_t leading, std::int32_t line, std::int32_t before,
                          std::int32_t after, std::uint64_t u1, std::uint64_t) {
    Guarded(u1, [=](EventSink& s) { s.ParagraphSpacing(leading, line, before, after); });
  }
  static void BeginFontTable(std::uint64_t u1, std::uint64_t) {
    Guarded(u1, [](EventSink& s) { s.BeginFontTable(); });
  }
  static void FontEntry(std::uint16_t number, std::uint16_t family, const char* name,
                        std::uint64_t u1, std::uint64_t) {
    const FontInfo font{number, family,
                        name ? std::string_view(name, std::strlen(name)) : std::string_view()};
    Guarded(u1, [&font](EventSink& s) { s.FontEntry(font); });
  }
  static void EndFontTable(std::uint64_t u1, std::uint64_t) {
    Guarded(u1, [](EventSink& s) { s.EndFontTable(); });
  }
  static void Property(std::int32_t selector, std::int32_t v1, std::int32_t v2, std::int32_t v3,
                       std::uint64_t u1, std::uint64_t) {
    Guarded(u1, [=](EventSink& s) {
      switch (selector) {
        case JW_PROPERTY_ATTRIBUTE:
          s.AttributeChanged(static_cast<Attribute>(v1), v2 != 0);
          break;
        case JW_PROPERTY_ALIGNMENT:
          s.AlignmentChanged(static_cast<Alignment>(v1));
          break;
        case JW_PROPERTY_INDENTS:
          s.Indents(v1, v2, v3);
          break;
        case JW_PROPERTY_TABS_BEGIN:
          s.BeginTabStops();
          break;
        case JW_PROPERTY_TABS_END:
          s.EndTabStops();
          break;
        default:
          s.OtherProperty(selector, v1, v2, v3);
      }
    });
  }

  // The cast to void* drops the signature, so the compiler cannot notice a routine paired with the
  // wrong id or with changed parameters.
  static void RegisterAll(const FilterEntryPoints& e, void* instance) {
    const auto put = [&](int id, auto fn) {
      e.setSoRtn(static_cast<std::int16_t>(id), reinterpret_cast<void*>(fn), instance);
    };
    put(JW_SO_OUT_CHAR, &Char);
    put(JW_SO_OUT_SPECIAL, &Special);
    put(JW_SO_OUT_CHAR_HEIGHT, &CharHeight);
    put(JW_SO_OUT_TAB_STOP, &TabStop);
    put(JW_SO_OUT_BREAK, &Break);
    put(JW_SO_OUT_SECTION_START, &SectionStart);
    put(JW_SO_OUT_FONT_BY_ID, &FontById);
    put(JW_SO_OUT_PARA_SPACING, &ParaSpacing);
    put(JW_SO_BEGIN_FONT_TABLE, &BeginFontTable);
    put(JW_SO_OUT_FONT_ENTRY, &FontEntry);
    put(JW_SO_END_FONT_TABLE, &EndFontTable);
    put(JW_SO_OUT_PROPERTY, &Property);
  }
};

Conversion::Conversion(const FilterLibrary& filter, HostStreamBase& stream, EventSink& sink,
                       ConversionOptions options)
    : entries_(filter.entries()), stream_(stream), sink_(sink), options_(std::move(options)) {
  // A throw here leaves nothing to give back, which matters because the destructor does not run
  // for an object whose constructor failed. The message reads options_, as the parameter has been
  // moved from.
  instance_ = entries_.allocProc();
  if (instance_ == nullptr)
    throw Error(ErrorCategory::kIo,
                fmt::format("{}: the filter could not allocate its instance (out of memory)",
                            options_.documentName));
  // The local record comes first: it resets every output routine registered before it.
  entries_.localUp(0, &localHandle_, instance_);
  OutputRoutines::RegisterAll(entries_, instance_);
  // Without a run from the sink, run_ stays on noRun_, whose table is closed, so every character
  // becomes an event.
  if (CharacterRun* run = sink_.Run()) run_ = run;
  // Far more than a reading takes from beyond the end before its blocks end; past it the reading
  // is cut (EndAtMissingData), so a document whose blocks claim more cannot run on.
  if (options_.endAtMissingData) zerosPastEnd_ = std::uint64_t{1} << 20;
  entries_.setUser(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)), 0,
                   instance_);
}

// The local record goes back before the instance it was set up with. The host word is merely
// somewhere for localDown to write and is dropped.
Conversion::~Conversion() {
  if (localHandle_ != nullptr) {
    std::uint64_t hostWord = 0;
    entries_.localDown(localHandle_, &hostWord);
  }
  entries_.freeProc(instance_);
}

// Decides whether the sink may see the present event. The first test makes later calls return at
// once, so onStop runs at most once. With a ceiling of 100, call 100 passes and call 101 stops the
// conversion; characters taken by the run count too, but are tested at the next event.
bool Conversion::Forwarding() {
  if (stopping_) return false;
  if (OutputCalls() > options_.maxOutputCalls ||
      (options_.stopRequested && options_.stopRequested())) {
    stopping_ = true;
    // From here Char can no longer write into the sink's buffer; its characters fall through to
    // Forward and are turned away.
    run_ = &noRun_;
    limitHit_ = true;
    if (options_.onStop) options_.onStop();
    return false;
  }
  return true;
}

// Called from inside the filter's read of its window once the zeros past the end are used up, so
// it only closes the sink's run (the characters it took came before the request) and turns later
// events away.
void Conversion::EndAtMissingData() {
  if (cutAtMissingData_ || stopping_) return;
  cutAtMissingData_ = true;
  // The filter may go on sending characters until its next break, so the number delivered has to
  // be kept now. limitHit_ stays false, which lets a cut reading end normally instead of throwing.
  charactersAtCut_ = stats_.characters;
  run_->Close();
  run_ = &noRun_;
  stopping_ = true;
}

// The allowance of zeros is shared by all readings of the conversion: what one step leaves over is
// carried into the next. It is withdrawn after the step, so reads made outside a reading get no
// zeros from it.
template <typename Step>
std::int32_t Conversion::Reading(Step&& step) {
  if (!options_.endAtMissingData) return step();
  stream_.SetPastEnd(zerosPastEnd_, [this] { EndAtMissingData(); });
  const std::int32_t result = step();
  zerosPastEnd_ = stream_.zerosLeft();
  stream_.SetPastEnd(0, {});
  return result;
}

// An answer of 1 makes the filter return from its read. After a cut, the next break of whatever
// kind ends the document. A paragraph pause also answers 1 but leaves ended_ false, so ReadPortion
// returns true and the caller can go on.
std::uint16_t Conversion::AnswerBreak(std::uint16_t kind) {
  if (kind == JW_BREAK_END_OF_DOCUMENT || cutAtMissingData_) ended_ = true;
  if (stopping_ || ended_ || options_.pauseAtParagraphs) return 1;
  return 0;
}

void Conversion::Fail(std::exception_ptr error) {
  // The first error is kept, as it is the cause. The sink's run needs no closing here because
  // Forward closed it before the event.
  if (!sinkError_) sinkError_ = std::move(error);
  stopping_ = true;
  run_ = &noRun_;
}

void Conversion::ThrowFor(ErrorCategory category, const std::string& what) const {
  if (const auto failure = stream_.FailureMessage(); !failure.empty())
    throw Error(ErrorCategory::kIo, failure);
  throw Error(category, fmt::format("{}: {}", options_.documentName, what));
}

// The order sets which cause is reported: the sink's own exception, then a failed stream, then a
// limit. Callers run this before looking at the filter's result, which may merely be a consequence
// of the stop.
void Conversion::ThrowIfStopped() {
  if (sinkError_) std::rethrow_exception(sinkError_);
  if (const auto failure = stream_.FailureMessage(); !failure.empty())
    throw Error(ErrorCategory::kIo, failure);
  if (limitHit_) {
    const std::string why = OutputCalls() > options_.maxOutputCalls
                                ? fmt::format("the document produces more than {} output calls",
                                              options_.maxOutputCalls)
                                : options_.stopMessage;
    throw Error(ErrorCategory::kLimitExceeded,
                fmt::format("{}: conversion stopped: {}", options_.documentName, why));
  }
}

void Conversion::Open() {
  alignas(8) std::array<std::uint8_t, kFileInfoSize> fileInfo{};
  const std::int32_t result =
      entries_.streamOpen(stream_.handle(), nullptr, nullptr, fileInfo.data(), instance_);
  // A file without the block structure passed the header check by chance: it is something else.
  if (result == kOpenNotThisFormat || (result == kOpenDamaged && !HoldsBlockStructure(stream_)))
    ThrowFor(ErrorCategory::kNotThisFormat, NotThisFormatReason(RecognisedForeignFormat(stream_)));
  if (result == kOpenDamaged)
    ThrowFor(ErrorCategory::kDamaged, "damaged document: its block structure cannot be read");
  if (result != JW_RESULT_OK)
    ThrowFor(ErrorCategory::kDamaged,
             fmt::format("damaged document: the filter could not open it (result {})", result));
  opened_ = true;
  // The baseline for EndOfReading: empty reads made while opening do not count as running past the
  // end.
  emptyReadsAtOpen_ = stream_.emptyReads();
}

void Conversion::StartSection() {
  const std::int32_t result = Reading([&] { return entries_.streamSection(nullptr, instance_); });
  ThrowIfStopped();
  if (result != JW_RESULT_OK)
    ThrowFor(ErrorCategory::kDamaged, "damaged document: its text cannot be read");
}

bool Conversion::ReadPortion() {
  if (ended_) return false;
  ++stats_.readCalls;
  const std::uint64_t breaksBefore = stats_.paragraphs;
  const std::int32_t result =
      Reading([&] { return entries_.streamRead(stream_.handle(), instance_); });
  if (endHeld_) ReleaseEnd();
  ThrowIfStopped();
  if (result != JW_RESULT_OK)
    ThrowFor(ErrorCategory::kDamaged,
             fmt::format("damaged document: reading its text failed (result {})", result));
  // The filter returns only when a break is answered with 1; returning otherwise would make the
  // caller's loop spin without progress.
  if (!ended_ && !(options_.pauseAtParagraphs && stats_.paragraphs > breaksBefore))
    ThrowFor(ErrorCategory::kDamaged, "damaged document: reading stopped before its end");
  return !ended_;
}

void Conversion::ReadToEnd() {
  while (ReadPortion()) {
  }
  // Covers a call made when the document has already ended, where ReadPortion returns before its
  // own check.
  ThrowIfStopped();
}

void Conversion::Run() {
  Open();
  StartSection();
  ReadToEnd();
}

// The position passes through the instance: streamTell records it there and getData copies it out,
// so the order matters.
SavedPosition Conversion::SavePosition() {
  SavedPosition position{};
  entries_.streamTell(stream_.handle(), instance_);
  entries_.getData(position.data(), instance_);
  return position;
}

void Conversion::RestorePosition(const SavedPosition& position) {
  entries_.setData(position.data(), instance_);
  if (entries_.streamSeek(stream_.handle(), instance_) != JW_RESULT_OK)
    ThrowFor(ErrorCategory::kIo, "cannot return to a saved position: the stream cannot seek");
  ended_ = false;
  endOfReading_.reset();
}

Conversion::ReadingEnd Conversion::EndOfReading() {
  if (endOfReading_) return *endOfReading_;
  ReadingEnd end;
  static_cast<PositionFacts&>(end) = ReadPositionFacts(SavePosition());
  end.ranPastEnd = stream_.emptyReads() > emptyReadsAtOpen_;
  end.characters = cutAtMissingData_ ? charactersAtCut_ : stats_.characters;
  end.paragraphEnded = charactersAtParagraphEnd_ == end.characters;
  return end;
}

void Conversion::ReleaseEnd() {
  endHeld_ = false;
  ReadingEnd end = EndOfReading();
  if (end.byteAfterRecords && !options_.keepUnownedText) {
    if (const auto text = TextStreamBlocks::Open(stream_)) {
      const auto byte = ByteBefore(*text, end);
      if (byte && *byte >= kFirstPrintable) {
        WithdrawCharacter(*byte);
        end.characters = stats_.characters;
        end.paragraphEnded = charactersAtParagraphEnd_ == end.characters;
      }
    }
  }
  // A later RestorePosition starts a new reading, whose end is its own.
  endOfReading_ = end;
  OutputRoutines::Forward(*this, [](EventSink& s) { s.Break(BreakKind::kEndOfDocument); });
}

void Conversion::WithdrawCharacter(std::uint8_t byte) {
  --stats_.characters;
  if (characterHeld_) {
    characterHeld_ = false;
    return;
  }
  if (run_->spellings == nullptr) return;
  // Nothing has reached the sink since its run took the character, so its bytes are the run's
  // last ones.
  const CharacterRun::Spelling& spelling = (*run_->spellings)[byte];
  run_->next -= spelling.size;
  --run_->characters;
}

void Conversion::SendHeldCharacter() {
  characterHeld_ = false;
  sink_.Character(heldCharacter_);
}

std::string DescribeVerdict(Identification::Verdict verdict) {
  switch (verdict) {
    case Identification::Verdict::kDocument:
      return "JustWrite or Q&A Write document";
    case Identification::Verdict::kNotThisFormat:
      return "not a JustWrite or Q&A Write document";
    case Identification::Verdict::kDamaged:
      return "damaged document: its block structure cannot be read";
  }
  return "unknown";
}

Identification Identify(const FilterLibrary& filter, HostStreamBase& stream,
                        const std::string& documentName) {
  Identification id;
  id.layoutVersion = LayoutVersion(stream);
  if (const auto failure = stream.FailureMessage(); !failure.empty())
    throw Error(ErrorCategory::kIo, failure);
  EventSink silent;
  ConversionOptions options;
  options.documentName = documentName;
  Conversion conversion(filter, stream, silent, options);
  try {
    conversion.Open();
    id.verdict = Identification::Verdict::kDocument;
  } catch (const Error& e) {
    // A failing stream says nothing about the document, so it gets no verdict.
    if (e.category() == ErrorCategory::kIo) throw;
    id.verdict = e.category() == ErrorCategory::kNotThisFormat
                     ? Identification::Verdict::kNotThisFormat
                     : Identification::Verdict::kDamaged;
    if (id.verdict == Identification::Verdict::kNotThisFormat) {
      // Looked up again because the caught error carries text alone, without the format's id. The
      // reason is also rebuilt so that it does not start with the document name.
      const auto foreign = RecognisedForeignFormat(stream);
      if (foreign) id.looksLike = foreign->id;
      id.reason = NotThisFormatReason(foreign);
    } else {
      id.reason = DescribeVerdict(id.verdict);
    }
  }
  return id;
}

}  // namespace jw::host
