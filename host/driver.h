// Runs the filter over one document and turns its output calls into EventSink events.
//
// A Conversion owns the filter instance and its local record for its whole life (both are given
// back in the destructor, whatever happened), registers the twelve output routines and points
// user word 1 at itself so that the routines find it again.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "host/document_probe.h"
#include "host/error.h"
#include "host/event_sink.h"
#include "host/filter_library.h"
#include "host/host_stream.h"

namespace jw::host {

struct ConversionOptions {
  // Names the document in error messages, normally its path.
  std::string documentName = "document";
  // Polled on every output call the sink sees (not on characters its run takes); once it answers
  // true no further event reaches the sink and the filter is stopped at its next break. Run() then
  // throws Error(kLimitExceeded).
  std::function<bool()> stopRequested;
  std::string stopMessage = "the output limit was reached";
  // Called once, from inside the filter's output call, when a stop request or the call ceiling
  // stops the conversion. A process that will not go on may end here rather than wait for the
  // filter to reach its next break, which in a document without breaks can be far away.
  std::function<void()> onStop;
  // A ceiling on the filter's output calls, against documents that expand without end.
  std::uint64_t maxOutputCalls = std::numeric_limits<std::uint64_t>::max();
  // Answer 1 to paragraph breaks too, so that every ReadPortion() returns after one paragraph.
  bool pauseAtParagraphs = false;
  // A reading that asks for bytes past the end of the file takes filler for data from then on.
  // With this set, the stream answers the reading's requests there with zero bytes, which the
  // filter reads as text without characters and as the end of its records, so its reading ends
  // with the last of the file's own bytes; past a bound on them, no event after the request
  // reaches the sink and the reading ends at the filter's next break. EndOfReading() tells where
  // it stood. The open is not changed: it decides what the file is.
  bool endAtMissingData = false;
  // Pass on the character the filter sends after the record stream has run out, which belongs to
  // no record: for a trace of the filter's own calls.
  bool keepUnownedText = false;
};

struct ConversionStats {
  std::uint64_t characters = 0;   // SOOutChar calls
  std::uint64_t paragraphs = 0;   // breaks of kind 1
  std::uint64_t readCalls = 0;    // VwStreamRead calls
  std::uint64_t outputCalls = 0;  // every output routine call
};

using SavedPosition = std::array<std::uint8_t, JW_POSITION_SIZE>;

class Conversion {
 public:
  // Allocates the instance, sets up the local record and registers the output routines.
  // Throws Error(kIo) when the filter cannot allocate its instance.
  Conversion(const FilterLibrary& filter, HostStreamBase& stream, EventSink& sink,
             ConversionOptions options = {});
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion();

  // Each step throws Error with the category that fits; a read failure of the stream itself
  // wins over what the filter made of the missing bytes.
  void Open();
  void StartSection();
  // One VwStreamRead. False once the document has ended; the sink has then seen its last event.
  bool ReadPortion();
  // ReadPortion until the end of the document.
  void ReadToEnd();
  // Open, StartSection and ReadToEnd.
  void Run();

  // Between portions: VwStreamTell + VwGetData, and VwSetData + VwStreamSeek.
  SavedPosition SavePosition();
  void RestorePosition(const SavedPosition& position);

  // Where the reading stood when it stopped: the text and record index entries the readers were
  // on, and whether it asked for bytes past the end of the file after the open (the filter reads
  // them as filler). A document ends when either of its streams runs out at its index table's
  // count: `recordsRanOut` tells which one ran out first. After the record stream, the filter
  // handles one more byte of the character stream (`byteAfterRecords`); like every byte after
  // it, it belongs to no record, and the driver keeps it from the sink.
  // `characters` and `paragraphEnded` describe what reached the sink: its Character events (with
  // those its run took), and whether a paragraph break came after the last of them.
  struct ReadingEnd : PositionFacts {
    bool ranPastEnd = false;
    std::uint64_t characters = 0;
    bool paragraphEnded = false;
  };
  ReadingEnd EndOfReading();

  bool ended() const noexcept { return ended_; }
  ConversionStats stats() const noexcept {
    ConversionStats stats = stats_;
    stats.outputCalls = OutputCalls();
    return stats;
  }

 private:
  friend struct OutputRoutines;

  bool Forwarding();
  std::uint64_t OutputCalls() const noexcept { return stats_.outputCalls + stats_.characters; }
  std::uint16_t AnswerBreak(std::uint16_t kind);
  void Fail(std::exception_ptr error);
  void EndAtMissingData();
  // The end of the document, held back from the sink until the filter has returned and its
  // position tells whether the character it sent last belongs to no record.
  void ReleaseEnd();
  void WithdrawCharacter(std::uint8_t byte);
  void SendHeldCharacter();
  // Calls the filter's `step` with the stream's answer past the end that the options ask for.
  template <typename Step>
  std::int32_t Reading(Step&& step);
  void ThrowIfStopped();
  [[noreturn]] void ThrowFor(ErrorCategory category, const std::string& what) const;

  const FilterEntryPoints& entries_;
  HostStreamBase& stream_;
  EventSink& sink_;
  // The sink's run until the conversion stops; otherwise one that never opens, so that the
  // character path need not test for none.
  CharacterRun noRun_;
  CharacterRun* run_ = &noRun_;
  ConversionOptions options_;
  void* instance_ = nullptr;
  void* localHandle_ = nullptr;
  ConversionStats stats_;  // its outputCalls count the calls other than SOOutChar
  bool opened_ = false;
  std::uint64_t emptyReadsAtOpen_ = 0;
  bool ended_ = false;
  bool stopping_ = false;
  bool limitHit_ = false;
  // Zero bytes the reading may still get past the end of the file (endAtMissingData).
  std::uint64_t zerosPastEnd_ = 0;
  bool cutAtMissingData_ = false;
  std::uint64_t charactersAtCut_ = 0;
  // The characters sent when the last paragraph break was, or none yet.
  std::optional<std::uint64_t> charactersAtParagraphEnd_;
  bool endHeld_ = false;
  // A character the run could not take waits here for the next call, so that the last one can
  // still be withdrawn when it turns out to belong to no record.
  bool characterHeld_ = false;
  std::uint8_t heldCharacter_ = 0;
  std::optional<ReadingEnd> endOfReading_;
  std::exception_ptr sinkError_;
};

struct Identification {
  enum class Verdict { kDocument, kNotThisFormat, kDamaged };
  Verdict verdict = Verdict::kNotThisFormat;
  int layoutVersion = -1;  // LayoutVersion() of the stream
  std::string reason;      // why it is not a document, for a person; empty for a document
  std::string looksLike;   // the ForeignFormat id of a file that is not a document, or empty
};

// Asks the filter (VwStreamOpen) whether the stream holds a document of this kind. Throws
// Error(kIo) only when the stream itself fails.
Identification Identify(const FilterLibrary& filter, HostStreamBase& stream,
                        const std::string& documentName = "document");

// The message a person reads for each verdict that is not kDocument.
std::string DescribeVerdict(Identification::Verdict verdict);

}  // namespace jw::host
