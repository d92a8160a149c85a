/*
 * Turns one document stream into rendered output, or into a description or identification of it,
 * and reports the result as an Outcome. ConvertDocument opens the stream and hands it to a
 * LimitedConversion, which reads the document's facts, builds a renderer over the LimitedOutput
 * and runs the filter into that renderer. Going over a limit or failing to write surfaces as a
 * host::Error, and the entry points turn exceptions into failed outcomes. DescribeDocumentFile
 * takes the same path with its output discarded.
 */
#include "convert/conversion_service.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <ostream>

#include "convert/generator.h"
#include "host/document_facts.h"
#include "host/driver.h"

namespace jw::convert {
namespace {

// Keeps references only, so the filter, the output and the request must outlive it.
class LimitedConversion {
 public:
  LimitedConversion(const host::FilterLibrary& filter, LimitedOutput& output,
                    const ConversionRequest& request)
      : filter_(filter), output_(output), request_(request) {}

  Outcome Run(host::HostStreamBase& stream) {
    Outcome outcome;
    outcome.layoutVersion = host::LayoutVersion(stream);
    RenderOptions render = request_.render;
    render.generator = GeneratorName();
    // The renderer takes its code page and page layout when it is made, so the facts are read
    // first. Without them the request's own page options stand.
    if (const auto facts = host::ReadDocumentFacts(stream)) {
      outcome.document = DescribeDocument(*facts, render.codePage);
      ResolvedPage page = ResolvePageLayout(*facts, request_.paper);
      render.page = page.layout;
      if (!page.warning.empty())
        outcome.warnings.push_back(fmt::format("{}: {}", request_.documentName, page.warning));
    }
    std::ostream out(&output_);
    auto renderer = MakeRenderer(request_.format, out, render);

    host::ConversionOptions options;
    options.documentName = request_.documentName;
    // Polled once an output call: the closure holds the output itself, not the way to it.
    options.stopRequested = [&output = output_] { return output.stopped(); };
    options.stopMessage = OverBudget();
    if (output_.budget() != 0) options.maxOutputCalls = CallCeiling();
    if (request_.endNow) {
      options.onStop = [&] {
        Outcome stopped = StoppedOutcome();
        // StoppedOutcome knows only the error, so the layout version found earlier is carried
        // over.
        stopped.layoutVersion = outcome.layoutVersion;
        request_.endNow(stopped);
      };
    }
    try {
      host::Conversion conversion(filter_, stream, *renderer, options);
      conversion.Run();
    } catch (const host::Error& e) {
      // A failed write is reported as itself, whatever error the conversion ended with.
      if (e.category() == host::ErrorCategory::kLimitExceeded || output_.writeError() != 0)
        throw StoppedError();
      throw;
    }
    renderer->Finish();
    out.flush();
    // Finish and the flush can still write text the renderer held back, after the filter's last
    // poll, so the limit and the write error are checked once more.
    if (!output_.Flush() || output_.stopped()) throw StoppedError();
    outcome.characters = renderer->Stats().characters;
    outcome.paragraphs = renderer->Stats().paragraphs;
    outcome.pageBreaks = renderer->Stats().pageBreaks;
    return outcome;
  }

 private:
  std::uint64_t CallCeiling() const {
    // A request of 0 sets the ceiling to the byte budget itself: 1000 bytes allow 1000 calls.
    return request_.maxOutputCalls != 0 ? request_.maxOutputCalls : output_.budget();
  }

  std::string OverBudget() const {
    return fmt::format("its output exceeds {} bytes ({})", output_.budget(), request_.limitName);
  }

  // Why the conversion was stopped: a failed write, the output over its budget, or the filter's
  // calls over it.
  host::Error StoppedError() const {
    // The order matters: a write error outranks the budget, and the call ceiling is named only
    // when neither of them explains the stop.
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

}  // namespace

std::uint64_t OutputCallCeiling(std::uint64_t budget) {
  // Formatting calls (fonts, attributes, tab stops) write nothing, so a small document makes
  // more calls than bytes: the allowance and the factor are far above what a real one needs.
  constexpr std::uint64_t kCallsPerByte = 8;
  constexpr std::uint64_t kAllowance = std::uint64_t{1} << 16;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // A budget of 1000 gives 1000 * 8 + 65536 = 73536 calls. The division finds an overflow before
  // the multiplication could wrap; in that case, as for no budget, the result is 0.
  if (budget == 0 || budget > (kMax - kAllowance) / kCallsPerByte) return 0;
  return budget * kCallsPerByte + kAllowance;
}

Outcome ConvertDocument(const host::FilterLibrary& filter, const StreamOpener& open,
                        LimitedOutput& output, const ConversionRequest& request) {
  try {
    // Opened inside the try, so a stream that cannot be opened becomes an outcome too.
    auto stream = open();
    return LimitedConversion(filter, output, request).Run(*stream);
  } catch (const std::exception&) {
    return FailedOutcome(std::current_exception(), request.documentName);
  }
}

Outcome DescribeDocumentFile(const host::FilterLibrary& filter, const StreamOpener& open,
                             const ConversionRequest& request, std::uint64_t maxOutput) {
  DiscardedOutput output(maxOutput);
  ConversionRequest counting = request;
  // The rendered bytes are thrown away and only the outcome is kept, so the caller's format is
  // replaced by plain text in a copy of the request.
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
    // Other verdicts leave the error unset, and the message then stays empty.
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
