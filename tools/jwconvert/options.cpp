#include "tools/jwconvert/options.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <CLI/CLI.hpp>
#include <thread>
#include <vector>

#include "convert/byte_size.h"
#include "convert/outcome.h"

#ifndef JW_VERSION
#define JW_VERSION "0"
#endif

namespace jw::jwconvert {
namespace {

std::string Choices(std::span<const std::string_view> names) {
  return fmt::format("{}", fmt::join(names, ", "));
}

// "text, Markdown, HTML or ODT": the formats as a sentence names them, the documents first and
// the trace, a record of the filter's calls rather than a document, last.
std::string FormatsInProse() {
  std::vector<std::string_view> names;
  for (const auto& format : convert::Formats())
    if (format.format != convert::Format::kTrace) names.push_back(format.description);
  names.push_back(convert::Describe(convert::Format::kTrace).description);
  const auto last = names.back();
  names.pop_back();
  return fmt::format("{} or {}", fmt::join(names, ", "), last);
}

// Reads a size as every front end does, and leaves its number of bytes for CLI11 to convert.
CLI::Validator ByteSize() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto size = convert::ParseByteSize(value);
        if (!size.bytes) return size.error;
        value = std::to_string(*size.bytes);
        return {};
      },
      convert::ByteSizeSyntax());
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  Options o;
  const unsigned cores = std::thread::hardware_concurrency();
  o.jobs = cores > 0 ? cores : 1;

  CLI::App app{
      fmt::format("Converts JustWrite 1.0/2.0 and Q&A Write 3.0 documents to {}.\n"
                  "Documents are converted in worker processes, so a document that runs too long, "
                  "writes too much or crashes the filter only ends its worker and never stops the "
                  "others.",
                  FormatsInProse()),
      "jwconvert"};
  app.set_version_flag("--version", std::string("jwconvert ") + JW_VERSION);
  app.footer(convert::ExitStatusHelp());

  std::vector<std::string> inputs;
  app.add_option("inputs", inputs, "Documents, or directories to convert recursively")
      ->required()
      ->type_name("FILE|DIR");

  std::string format = "text";
  app.add_option("-t,--to", format,
                 fmt::format("Output format: {} (default text)", Choices(convert::FormatNames())))
      ->type_name("FORMAT")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            if (convert::ParseFormat(value)) return {};
            return fmt::format("unknown format '{}'; choose one of: {}", value,
                               Choices(convert::FormatNames()));
          },
          "FORMAT", "format"));

  std::string codePage = "437";
  app.add_option("--codepage", codePage,
                 fmt::format("Code page of the documents' text: {} (default 437)",
                             Choices(convert::CodePageNames())))
      ->type_name("CODEPAGE")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            if (convert::ParseCodePage(value)) return {};
            return fmt::format("unknown code page '{}'; choose one of: {}", value,
                               Choices(convert::CodePageNames()));
          },
          "CODEPAGE", "codepage"));

  std::string output;
  app.add_option("-o,--output", output,
                 "Output file for one input; output directory for several inputs or a directory "
                 "(the tree is mirrored). Default: standard output for one input");
  std::string report;
  app.add_option("--report", report,
                 "Write one JSON line per document (path, status, error, layout version, "
                 "characters, paragraphs, milliseconds) to this file");
  std::string filter;
  app.add_option("--filter", filter, "Path of libjwfilter.so to load");
  app.add_flag("--identify", o.identify,
               "Tell for each file whether it is a document of this kind and its layout version; "
               "convert nothing");
  app.add_flag("--json", o.json, "With --identify: print JSON lines");
  app.add_flag("-q,--quiet", o.quiet, "No progress bar and no summary");
  app.add_flag("--salvage", o.salvage,
               "For a damaged document: recover the text its surviving blocks hold (exit 4 "
               "remains)");
  app.add_option("-j,--jobs", o.jobs, "Documents converted in parallel (default: the cores)")
      ->check(CLI::Range(1u, 1024u));
  app.add_option("--timeout", o.timeoutSeconds,
                 "Seconds a document may take before it is stopped (default 60; 0: no limit)")
      ->check(CLI::Range(0.0, convert::kMaxTimeoutSeconds));
  app.add_option("--max-output", o.maxOutput,
                 "Bytes of output a document may produce, e.g. 1GiB, 50MB, 4096 (default 1 GiB; "
                 "0: no limit)")
      ->transform(ByteSize());

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return {std::nullopt, code == 0 ? convert::kExitOk : convert::kExitUsage};
  }

  if (o.json && !o.identify) {
    fmt::print(stderr, "jwconvert: --json needs --identify\n");
    return {std::nullopt, convert::kExitUsage};
  }
  o.format = *convert::ParseFormat(format);
  o.codePage = *convert::ParseCodePage(codePage);
  for (const auto& in : inputs) o.inputs.emplace_back(in);
  if (!output.empty()) o.output = output;
  if (!report.empty()) o.report = report;
  if (!filter.empty()) o.filter = filter;
  return {std::move(o), convert::kExitOk};
}

}  // namespace jw::jwconvert
