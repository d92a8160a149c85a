#include "convert/service/document_reading.h"

#include <optional>
#include <utility>

#include "convert/service/damaged_reading.h"

namespace jw::convert {

DocumentReading::DocumentReading(const host::FilterLibrary& filter, host::HostStreamBase& stream,
                                 host::EventSink& sink, ReadingSetup setup)
    : filter_(filter), stream_(stream), sink_(sink), setup_(std::move(setup)) {}

DocumentReading::~DocumentReading() = default;

bool DocumentReading::Step() {
  if (over_) return false;
  if (!started_) {
    started_ = true;
    if (Start()) return true;
    over_ = true;
    return false;
  }
  std::optional<std::string> gaveUp;
  try {
    if (conversion_->ReadPortion()) return true;
  } catch (const host::Error& e) {
    // A reading the filter itself gave up is as damaged as one that ended early; without salvage
    // it fails as it is.
    if (!setup_.salvage || e.category() != host::ErrorCategory::kDamaged) throw;
    gaveUp = e.what();
  }
  over_ = true;
  End(gaveUp ? &*gaveUp : nullptr);
  return false;
}

bool DocumentReading::Start() {
  host::ConversionOptions options = setup_.conversion;
  // A salvage goes on from the last of the file's own bytes, not from filler read past its end.
  options.endAtMissingData = setup_.salvage;
  host::EventSink* sink = &sink_;
  if (setup_.salvage) {
    prefix_ = std::make_unique<FormattedPrefix>(sink_);
    sink = prefix_.get();
  }
  conversion_ = std::make_unique<host::Conversion>(filter_, stream_, *sink, options);
  try {
    conversion_->Open();
    conversion_->StartSection();
  } catch (const host::Error& e) {
    const bool salvageable = e.category() == host::ErrorCategory::kDamaged ||
                             e.category() == host::ErrorCategory::kNotThisFormat;
    if (!setup_.salvage || !salvageable) throw;
    // The whole file is salvaged from the blocks a scan finds; when it finds no text, this
    // failure stands.
    outcome_ = Outcome::Failed(e.category(), e.what());
    SalvageFrom(nullptr);
    return false;
  }
  if (prefix_) prefix_->StartText();
  return true;
}

void DocumentReading::End(const std::string* gaveUp) {
  const host::Conversion::ReadingEnd end = conversion_->EndOfReading();
  JudgeReading(Probe(), end, setup_.conversion.documentName, setup_.maxScannedBytes, outcome_);
  if (gaveUp != nullptr && outcome_.ok()) {
    outcome_.error = host::ErrorCategory::kDamaged;
    outcome_.completeness = Completeness::kPartial;
    outcome_.message = *gaveUp;
  }
  if (outcome_.ok()) {
    if (prefix_) prefix_->EndDocument();
    return;
  }
  if (setup_.salvage) SalvageFrom(&end);
}

host::DocumentProbe& DocumentReading::Probe() {
  if (setup_.probe != nullptr) return *setup_.probe;
  if (!ownProbe_) ownProbe_ = std::make_unique<host::DocumentProbe>(stream_);
  return *ownProbe_;
}

void DocumentReading::SalvageFrom(const host::Conversion::ReadingEnd* end) {
  const host::SalvageReport salvaged =
      SalvageDocument(Probe(), sink_, setup_.salvageLimits, end ? prefix_.get() : nullptr, end,
                      setup_.conversion.documentName, outcome_);
  if (const auto failure = stream_.FailureMessage(); !failure.empty())
    throw host::Error(host::ErrorCategory::kIo, failure);
  salvageStopped_ = salvaged.stopped;
}

}  // namespace jw::convert
