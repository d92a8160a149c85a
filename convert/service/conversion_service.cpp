#include "convert/service/conversion_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <utility>

#include "convert/render/generator.h"
#include "convert/service/damaged_reading.h"
#include "convert/service/formatted_prefix.h"
#include "host/document_facts.h"
#include "host/driver.h"
#include "host/salvage.h"

namespace jw::convert {
namespace {

class LimitedConversion {
 public:
  LimitedConversion(const host::FilterLibrary& filter, LimitedOutput& output,
                    const ConversionRequest& request)
      : filter_(filter), output_(output), request_(request) {}

  Outcome Run(host::HostStreamBase& stream) {
    Outcome outcome;
    outcome.layoutVersion = host::LayoutVersion(stream);
    const RenderOptions render = RenderOptionsFor(stream, outcome);
    std::ostream out(&output_);
    auto renderer = MakeRenderer(request_.format, out, render);
    Convert(stream, *renderer, outcome);
    Complete(*renderer, out, outcome);
    return outcome;
  }

  // With salvage asked for: one reading, rendered as it comes. A reading that ends early is
  // continued by the salvage from where it stopped, so the text up to the damage keeps the
  // formatting the filter gave it; a document that does not open, or whose text cannot be
  // started, is salvaged whole from the blocks a scan of the file finds.
  Outcome RunWithSalvage(host::HostStreamBase& stream) {
    Outcome outcome;
    outcome.layoutVersion = host::LayoutVersion(stream);
    const RenderOptions render = RenderOptionsFor(stream, outcome);
    std::ostream out(&output_);
    auto renderer = MakeRenderer(request_.format, out, render);
    FormattedPrefix prefix(*renderer);
    std::optional<host::Conversion::ReadingEnd> end;
    try {
      host::ConversionOptions options = OptionsFor(outcome);
      options.endAtMissingData = true;
      host::Conversion conversion(filter_, stream, prefix, options);
      try {
        conversion.Open();
        conversion.StartSection();
      } catch (const host::Error& e) {
        if (e.category() != host::ErrorCategory::kDamaged &&
            e.category() != host::ErrorCategory::kNotThisFormat)
          throw;
        Outcome failed = Outcome::Failed(e.category(), e.what());
        failed.layoutVersion = outcome.layoutVersion;
        return SalvageWhole(stream, *renderer, out, std::move(outcome), std::move(failed));
      }
      prefix.StartText();
      std::optional<std::string> gaveUp;
      try {
        conversion.ReadToEnd();
      } catch (const host::Error& e) {
        // A reading the filter itself gave up is as damaged as one that ended early.
        if (e.category() != host::ErrorCategory::kDamaged) throw;
        gaveUp = e.what();
      }
      end = conversion.EndOfReading();
      JudgeReading(stream, *end, request_.documentName, output_.budget(), outcome);
      if (gaveUp && outcome.ok()) {
        outcome.error = host::ErrorCategory::kDamaged;
        outcome.completeness = Completeness::kPartial;
        outcome.message = *gaveUp;
      }
    } catch (const host::Error& e) {
      if (e.category() == host::ErrorCategory::kLimitExceeded || output_.writeError() != 0)
        throw StoppedError();
      throw;
    }
    if (outcome.ok()) {
      prefix.EndDocument();
      Complete(*renderer, out, outcome);
      return outcome;
    }

    SalvageInto(stream, *renderer, &prefix, &*end, outcome);
    Complete(*renderer, out, outcome);
    return outcome;
  }

 private:
  // The salvage of a document the filter cannot read at all. `outcome` holds what the document
  // says of itself; when nothing is found, the `failed` verdict stands.
  Outcome SalvageWhole(host::HostStreamBase& stream, Renderer& renderer, std::ostream& out,
                       Outcome outcome, Outcome failed) {
    SalvageInto(stream, renderer, nullptr, nullptr, outcome);
    if (outcome.ok()) return failed;
    Complete(renderer, out, outcome);
    return outcome;
  }

  void SalvageInto(host::HostStreamBase& stream, Renderer& renderer, const FormattedPrefix* prefix,
                   const host::Conversion::ReadingEnd* end, Outcome& outcome) {
    host::SalvageLimits limits;
    limits.stopRequested = [this] { return output_.stopped(); };
    if (output_.budget() != 0) limits.maxDecodedBytes = output_.budget();
    const host::SalvageReport salvaged =
        SalvageDocument(stream, renderer, limits, prefix, end, request_.documentName, outcome);
    if (const auto failure = stream.FailureMessage(); !failure.empty())
      throw host::Error(host::ErrorCategory::kIo, failure);
    if (salvaged.stopped) throw StoppedError();
  }

  // The request's rendering, with what the document says of its page where its header table
  // can be read; a page that cannot be one is replaced, with a warning.
  RenderOptions RenderOptionsFor(host::HostStreamBase& stream, Outcome& outcome) const {
    RenderOptions render = request_.render;
    render.generator = GeneratorName();
    // A salvage renders a damaged document: its page is the one its header table gives.
    if (const auto facts = host::ReadDocumentFacts(stream, request_.salvage)) {
      outcome.document = DescribeDocument(*facts, render.codePage);
      ResolvedPage page = ResolvePageLayout(*facts, request_.paper);
      render.page = page.layout;
      if (!page.warning.empty())
        outcome.warnings.push_back(fmt::format("{}: {}", request_.documentName, page.warning));
    }
    return render;
  }

  // Runs the filter over the document into `sink`; a reading that ended early makes `outcome`
  // partial.
  void Convert(host::HostStreamBase& stream, host::EventSink& sink, Outcome& outcome) {
    try {
      host::Conversion conversion(filter_, stream, sink, OptionsFor(outcome));
      conversion.Run();
      JudgeReading(stream, conversion.EndOfReading(), request_.documentName, output_.budget(),
                   outcome);
    } catch (const host::Error& e) {
      if (e.category() == host::ErrorCategory::kLimitExceeded || output_.writeError() != 0)
        throw StoppedError();
      throw;
    }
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
  try {
    auto stream = open();
    LimitedConversion conversion(filter, output, request);
    return WithSalvageHint(
        request.salvage ? conversion.RunWithSalvage(*stream) : conversion.Run(*stream), request);
  } catch (const std::exception&) {
    return WithSalvageHint(FailedOutcome(std::current_exception(), request.documentName), request);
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
