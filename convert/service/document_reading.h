// One reading of a document, pulled a step at a time: the open and the start of its text, then
// portions of it, and at its end the verdict on how it ended, with the salvage of a damaged
// document inside. The conversion service pushes a whole document through it into a renderer,
// and the Python extension's event reader steps it a paragraph at a time; so a document is
// judged, and salvaged or not, the same way whichever of them reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "convert/service/formatted_prefix.h"
#include "convert/service/outcome.h"
#include "host/document_probe.h"
#include "host/driver.h"
#include "host/event_sink.h"
#include "host/filter_library.h"
#include "host/host_stream.h"
#include "host/salvage.h"

namespace jw::convert {

struct ReadingSetup {
  // The driver's options: the document's name, the limits and how they stop it, whether a step
  // ends at each paragraph. The reading sets what salvage needs of them itself.
  host::ConversionOptions conversion;
  // Recover what a damaged document's surviving blocks hold (host/salvage.h) instead of failing
  // or ending at the damage.
  bool salvage = false;
  host::SalvageLimits salvageLimits;
  // Bytes the scan for runs of zero bytes may decode (0: no bound).
  std::uint64_t maxScannedBytes = 0;
  // The document as host-side code has opened it already, to be read through again; null: the
  // reading opens it when it needs to.
  host::DocumentProbe* probe = nullptr;
};

class DocumentReading {
 public:
  // Nothing is read until the first Step(). `stream` and `sink` must outlive the reading.
  DocumentReading(const host::FilterLibrary& filter, host::HostStreamBase& stream,
                  host::EventSink& sink, ReadingSetup setup);
  ~DocumentReading();
  DocumentReading(const DocumentReading&) = delete;
  DocumentReading& operator=(const DocumentReading&) = delete;

  // One step: the first opens the document and starts its text, each later one reads a portion
  // into the sink. False once the reading is over; outcome() then says how it ended. A document
  // that cannot be opened, started or read throws its host::Error, unless salvage is asked for
  // and finds its text; so do a failing stream, a limit and a failing sink, always.
  bool Step();

  // Once Step() has answered false: converted (ok); partial, with what was read; salvaged; or,
  // when the salvage found nothing, the reading's own failure. It carries the verdict's warnings
  // and the bytes no record owns.
  const Outcome& outcome() const noexcept { return outcome_; }
  // The salvage was stopped by its limits (SalvageLimits::stopRequested or its byte bound).
  bool salvageStopped() const noexcept { return salvageStopped_; }

 private:
  bool Start();
  void End(const std::string* gaveUp);
  void SalvageFrom(const host::Conversion::ReadingEnd* end);
  host::DocumentProbe& Probe();

  const host::FilterLibrary& filter_;
  host::HostStreamBase& stream_;
  host::EventSink& sink_;
  ReadingSetup setup_;
  std::unique_ptr<FormattedPrefix> prefix_;  // with salvage: what the reading gave, held right
  std::unique_ptr<host::Conversion> conversion_;
  std::unique_ptr<host::DocumentProbe> ownProbe_;
  Outcome outcome_;
  bool started_ = false;
  bool over_ = false;
  bool salvageStopped_ = false;
};

}  // namespace jw::convert
