/*
 * Runs the filter over one document and turns what happens into an Outcome. For a conversion, the
 * file stream feeds the filter, whose calls reach a renderer that writes through an ostream into a
 * BudgetStreambuf on the request's descriptor. The state of that buffer tells a failed write from
 * a spent budget, so it is looked at before an exception's own text is believed. The two public
 * functions catch the exceptions and make failed outcomes of them.
 */
#include "tools/jwconvert/document_task.h"

#include <fmt/format.h>

#include <ostream>

#include "host/driver.h"
#include "host/host_stream.h"
#include "tools/jwconvert/budget_streambuf.h"

namespace jw::jwconvert {
namespace {

constexpr std::uint32_t kLayoutVersionOffset = 8;

// Gives -1 when the stream has no byte at that offset, as in a file of 8 bytes or fewer.
int LayoutVersion(host::HostStreamBase& stream) {
  const auto byte = stream.ByteAt(kLayoutVersionOffset);
  return byte ? *byte : -1;
}

Outcome Convert(const host::FilterLibrary& filter, const ConvertRequest& request) {
  const std::string name = request.input.string();
  auto stream = host::FileStream::Open(name);
  Outcome outcome;
  // Read before the filter runs, so that onStop can still report the version of a document that is
  // cut short.
  outcome.layoutVersion = LayoutVersion(*stream);

  BudgetStreambuf buffer(request.outputFd, request.maxOutput);
  std::ostream out(&buffer);
  convert::RenderOptions renderOptions;
  renderOptions.codePage = request.codePage;
  renderOptions.title = request.input.stem().string();
  auto renderer = convert::MakeRenderer(request.format, out, renderOptions);

  host::ConversionOptions options;
  options.documentName = name;
  // Covers both a spent budget and a failed write. The buffer notices either only when it flushes,
  // so the answer can trail the rendered text by up to one buffer.
  options.stopRequested = [&buffer] { return buffer.stopped(); };
  options.stopMessage =
      fmt::format("its output exceeds {} bytes (--max-output)", request.maxOutput);
  // Renderers may hold a paragraph back; counting the filter's calls too keeps a document that
  // expands without breaks from growing memory while nothing reaches the budget.
  if (request.maxOutput != 0) options.maxOutputCalls = request.maxOutput;

  const auto writeFailure = [&] {
    return host::SystemError(request.outputName, "cannot write", buffer.writeError());
  };
  if (request.endNow) {
    // Holds references to locals of this function, which outlive the conversion built in the try
    // block below. A write error is tested first, then the byte budget; what remains is the limit
    // on output calls.
    options.onStop = [&] {
      Outcome stopped =
          buffer.writeError() != 0
              ? Outcome::Failed(host::ErrorCategory::kIo, writeFailure().what())
              : Outcome::Failed(
                    host::ErrorCategory::kLimitExceeded,
                    fmt::format("{}: conversion stopped: {}", name,
                                buffer.exceeded() ? options.stopMessage
                                                  : fmt::format("it produces more than {} output "
                                                                "calls (--max-output)",
                                                                request.maxOutput)));
      stopped.layoutVersion = outcome.layoutVersion;
      request.endNow(stopped);
    };
  }
  try {
    host::Conversion conversion(filter, *stream, *renderer, options);
    conversion.Run();
  } catch (const host::Error& e) {
    // A failed write stops the filter through the same poll as the budget, so the exception may
    // speak of a limit when the disk was full. The errno kept in the buffer gives the real cause.
    if (buffer.writeError() != 0) throw writeFailure();
    if (e.category() == host::ErrorCategory::kLimitExceeded && buffer.exceeded())
      throw host::Error(host::ErrorCategory::kLimitExceeded,
                        fmt::format("{}: conversion stopped: {}", name, options.stopMessage));
    throw;
  }
  renderer->Finish();
  out.flush();
  // The budget may be found spent only here: 500 bytes of text under a limit of 100 can sit in the
  // 64 KiB buffer until the end. Finish has to come first, since it can still add text that the
  // renderer held back.
  if (!buffer.Flush() || buffer.stopped()) {
    if (buffer.writeError() != 0) throw writeFailure();
    throw host::Error(host::ErrorCategory::kLimitExceeded,
                      fmt::format("{}: conversion stopped: {}", name, options.stopMessage));
  }
  outcome.characters = renderer->Stats().characters;
  outcome.paragraphs = renderer->Stats().paragraphs;
  return outcome;
}

}  // namespace

Outcome ConvertDocument(const host::FilterLibrary& filter, const ConvertRequest& request) {
  try {
    return Convert(filter, request);
  } catch (const host::Error& e) {
    return Outcome::Failed(e.category(), e.what());
  } catch (const std::bad_alloc&) {
    // Has its own handler ahead of std::exception, its base class, so that running out of memory
    // counts as a limit reached and not as an I/O error.
    return Outcome::Failed(
        host::ErrorCategory::kLimitExceeded,
        fmt::format("{}: out of memory while converting", request.input.string()));
  } catch (const std::exception& e) {
    return Outcome::Failed(host::ErrorCategory::kIo,
                           fmt::format("{}: {}", request.input.string(), e.what()));
  }
}

Outcome IdentifyDocument(const host::FilterLibrary& filter, const std::filesystem::path& input) {
  try {
    auto stream = host::FileStream::Open(input.string());
    const auto id = host::Identify(filter, *stream, input.string());
    Outcome outcome;
    // Set before the verdict is looked at, so a file judged damaged or foreign still carries the
    // version that was read.
    outcome.layoutVersion = id.layoutVersion;
    if (id.verdict == host::Identification::Verdict::kNotThisFormat)
      outcome.error = host::ErrorCategory::kNotThisFormat;
    else if (id.verdict == host::Identification::Verdict::kDamaged)
      outcome.error = host::ErrorCategory::kDamaged;
    if (outcome.error)
      outcome.message = fmt::format("{}: {}", input.string(), host::DescribeVerdict(id.verdict));
    return outcome;
  } catch (const host::Error& e) {
    return Outcome::Failed(e.category(), e.what());
  } catch (const std::exception& e) {
    return Outcome::Failed(host::ErrorCategory::kIo,
                           fmt::format("{}: {}", input.string(), e.what()));
  }
}

}  // namespace jw::jwconvert
