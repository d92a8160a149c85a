#include "convert/service/conversion_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <utility>

#include "convert/render/generator.h"
#include "convert/service/document_reading.h"
#include "host/document_facts.h"
#include "host/driver.h"

namespace jw::convert {
namespace {

class LimitedConversion {
 public:
  LimitedConversion(const host::FilterLibrary& filter, LimitedOutput& output,
                    const ConversionRequest& request)
      : filter_(filter), output_(output), request_(request) {}

  // One reading, rendered as it comes. With salvage asked for, a reading that ends early is
  // continued by the salvage from where it stopped, so the text up to the damage keeps the
  // formatting the filter gave it; a document that does not open, or whose text cannot be
  // started, is salvaged whole from the blocks a scan of the file finds.
  Outcome Run(host::HostStreamBase& stream) {
    Outcome outcome;
    outcome.layoutVersion = host::LayoutVersion(stream);
    // Opened once host-side: its facts set the page, and the verdict and the salvage read it.
    host::DocumentProbe probe(stream);
    const RenderOptions render = RenderOptionsFor(stream, probe, outcome);
    std::ostream out(&output_);
    auto renderer = MakeRenderer(request_.format, out, render);
    ReadingSetup setup;
    setup.conversion = OptionsFor(outcome);
    setup.salvage = request_.salvage;
    setup.salvageLimits.stopRequested = [this] { return output_.stopped(); };
    if (output_.budget() != 0) setup.salvageLimits.maxDecodedBytes = output_.budget();
    setup.maxScannedBytes = output_.budget();
    setup.probe = &probe;
    DocumentReading reading(filter_, stream, *renderer, std::move(setup));
    try {
      while (reading.Step()) {
      }
    } catch (const host::Error& e) {
      if (e.category() == host::ErrorCategory::kLimitExceeded || output_.writeError() != 0)
        throw StoppedError();
      throw;
    }
    if (reading.salvageStopped()) throw StoppedError();
    const Outcome& read = reading.outcome();
    if (!read.hasOutput()) {
      // The salvage found no text: the reading's own failure stands, and says which layout the
      // file is in as one read without salvage does: a file that is not a document has none.
      Outcome failed = read;
      failed.layoutVersion =
          failed.error == host::ErrorCategory::kNotThisFormat ? -1 : outcome.layoutVersion;
      return failed;
    }
    TakeVerdict(read, outcome);
    Complete(*renderer, out, outcome);
    return outcome;
  }

 private:
  // What the reading found of the document's end, added to what the service knew before it.
  static void TakeVerdict(const Outcome& read, Outcome& outcome) {
    outcome.error = read.error;
    outcome.message = read.message;
    outcome.completeness = read.completeness;
    outcome.textBlocksRead = read.textBlocksRead;
    outcome.textBlocks = read.textBlocks;
    outcome.blocksUsed = read.blocksUsed;
    outcome.blocksSkipped = read.blocksSkipped;
    outcome.textBlocksFormatted = read.textBlocksFormatted;
    outcome.trailingTextBytes = read.trailingTextBytes;
    outcome.warnings.insert(outcome.warnings.end(), read.warnings.begin(), read.warnings.end());
  }

  // The request's rendering, with what the document says of its page where its header table
  // can be read (a page that cannot be one is replaced, with a warning), and its date: the time
  // of the file its stream reads, which the outcome carries too.
  RenderOptions RenderOptionsFor(const host::HostStreamBase& stream, host::DocumentProbe& probe,
                                 Outcome& outcome) const {
    RenderOptions render = request_.render;
    render.metadata.generator = GeneratorName();
    outcome.modified = stream.modified();
    render.metadata.modified = outcome.modified;
    // A salvage renders a damaged document: its page is the one its header table gives.
    if (const auto facts = host::ReadDocumentFacts(probe, request_.salvage)) {
      outcome.document = DescribeDocument(*facts, render.codePage);
      ResolvedPage page = ResolvePageLayout(*facts, request_.paper);
      render.page = page.layout;
      if (!page.warning.empty())
        outcome.warnings.push_back(fmt::format("{}: {}", request_.documentName, page.warning));
    }
    return render;
  }

  // The limits and the document's name, for a reading whose outcome is `outcome`.
  host::ConversionOptions OptionsFor(Outcome& outcome) {
    host::ConversionOptions options;
    options.documentName = request_.documentName;
    // The trace shows the filter's calls as they are.
    options.keepUnownedText = request_.format == Format::kTrace;
    // Polled once an output call: the closure holds the output itself, not the way to it.
    options.stopRequested = [&output = output_] { return output.stopped(); };
    options.stopMessage = OverBudget();
    if (output_.budget() != 0) options.maxOutputCalls = CallCeiling();
    if (request_.endNow) {
      options.onStop = [&] {
        Outcome stopped = StoppedOutcome();
        stopped.layoutVersion = outcome.layoutVersion;
        request_.endNow(stopped);
      };
    }
    return options;
  }

  void Complete(Renderer& renderer, std::ostream& out, Outcome& outcome) {
    renderer.Finish();
    out.flush();
    if (!output_.Flush() || output_.stopped()) throw StoppedError();
    outcome.characters = renderer.Stats().characters;
    outcome.paragraphs = renderer.Stats().paragraphs;
    outcome.pageBreaks = renderer.Stats().pageBreaks;
  }

  std::uint64_t CallCeiling() const {
    return request_.maxOutputCalls != 0 ? request_.maxOutputCalls : output_.budget();
  }

  std::string OverBudget() const {
    return fmt::format("its output exceeds {} bytes ({})", output_.budget(), request_.limitName);
  }

  // Why the conversion was stopped: a failed write, the output over its budget, or the filter's
  // calls over it.
  host::Error StoppedError() const {
    if (output_.writeError() == ENOMEM)
      return host::Error(host::ErrorCategory::kLimitExceeded,
                         OutOfMemoryMessage(request_.documentName));
    if (output_.writeError() != 0) return output_.WriteFailure();
    const std::string why = output_.exceeded()
                                ? OverBudget()
                                : fmt::format("it produces more than {} output calls ({})",
                                              CallCeiling(), request_.limitName);
    return host::Error(host::ErrorCategory::kLimitExceeded,
                       fmt::format("{}: conversion stopped: {}", request_.documentName, why));
  }

  Outcome StoppedOutcome() const {
    const host::Error error = StoppedError();
    return Outcome::Failed(error.category(), error.what());
  }

  const host::FilterLibrary& filter_;
  LimitedOutput& output_;
  const ConversionRequest& request_;
};

// A damaged document read without salvage: its message says how to recover what it holds.
Outcome WithSalvageHint(Outcome outcome, const ConversionRequest& request) {
  if (!request.salvage && !request.salvageHint.empty() &&
      outcome.error == host::ErrorCategory::kDamaged)
    outcome.message += "; " + request.salvageHint;
  return outcome;
}

}  // namespace

std::uint64_t OutputCallCeiling(std::uint64_t budget) {
  // Formatting calls (fonts, attributes, tab stops) write nothing, so a small document makes
  // more calls than bytes: the allowance and the factor are far above what a real one needs.
  constexpr std::uint64_t kCallsPerByte = 8;
  constexpr std::uint64_t kAllowance = std::uint64_t{1} << 16;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (budget == 0 || budget > (kMax - kAllowance) / kCallsPerByte) return 0;
  return budget * kCallsPerByte + kAllowance;
}

Outcome ConvertDocument(const host::FilterLibrary& filter, const StreamOpener& open,
                        LimitedOutput& output, const ConversionRequest& request) {
  int layoutVersion = -1;
  try {
    auto stream = open();
    layoutVersion = host::LayoutVersion(*stream);
    LimitedConversion conversion(filter, output, request);
    return WithSalvageHint(conversion.Run(*stream), request);
  } catch (const std::exception&) {
    Outcome failed = FailedOutcome(std::current_exception(), request.documentName);
    // A damaged document or one stopped by a limit still says which layout it is in, where its
    // header does.
    if (failed.error != host::ErrorCategory::kNotThisFormat) failed.layoutVersion = layoutVersion;
    return WithSalvageHint(std::move(failed), request);
  }
}

Outcome DescribeDocumentFile(const host::FilterLibrary& filter, const StreamOpener& open,
                             const ConversionRequest& request, std::uint64_t maxOutput) {
  DiscardedOutput output(maxOutput);
  ConversionRequest counting = request;
  counting.format = Format::kText;
  return ConvertDocument(filter, open, output, counting);
}

Outcome IdentifyDocument(const host::FilterLibrary& filter, const StreamOpener& open,
                         const std::string& documentName) {
  try {
    auto stream = open();
    const auto id = host::Identify(filter, *stream, documentName);
    Outcome outcome;
    outcome.layoutVersion = id.layoutVersion;
    if (id.verdict == host::Identification::Verdict::kNotThisFormat)
      outcome.error = host::ErrorCategory::kNotThisFormat;
    else if (id.verdict == host::Identification::Verdict::kDamaged)
      outcome.error = host::ErrorCategory::kDamaged;
    if (outcome.error) outcome.message = fmt::format("{}: {}", documentName, id.reason);
    outcome.looksLike = id.looksLike;
    return outcome;
  } catch (const std::exception&) {
    return FailedOutcome(std::current_exception(), documentName);
  }
}

}  // namespace jw::convert
