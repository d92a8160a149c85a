#include "tools/jwconvert/options.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "convert/service/byte_size.h"
#include "convert/service/outcome.h"
#include "tools/jwconvert/messages.h"
#include "tools/jwconvert/output_format.h"
#include "tools/jwconvert/standard_output.h"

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

// Reads a size as every front end does, and leaves its number of bytes for CLI11 to convert. A
// negative size is refused here: the size reader would take it for a huge one, or for none.
// The syntax it shows in the help is asked for only when the help is printed: building the size
// reader that describes it costs as much as the rest of a run without a size.
class ByteSize : public CLI::Validator {
 public:
  explicit ByteSize(std::string_view meaning)
      : CLI::Validator(
            [meaning = std::string(meaning)](std::string& value) -> std::string {
              const auto size = value.find('-') == std::string::npos
                                    ? convert::ParseByteSize(value)
                                    : convert::ParsedByteSize{std::nullopt, {}};
              if (!size.bytes)
                return fmt::format("'{}' is not a size; it expects {}, e.g. 50MB or 1GiB", value,
                                   meaning);
              value = std::to_string(*size.bytes);
              return {};
            },
            std::string()) {
    desc_function_ = [] { return convert::ByteSizeSyntax(); };
  }
};

// A number the whole text must spell, within [low, high]: "abc", "nan", "-5" and "5x" are
// refused with what the option expects, rather than read as no limit or as out of range.
CLI::Validator Number(double low, double high, bool whole, std::string_view meaning) {
  return CLI::Validator(
      [=, meaning = std::string(meaning)](std::string& value) -> std::string {
        char* end = nullptr;
        errno = 0;
        const double number = std::strtod(value.c_str(), &end);
        const bool spelt = !value.empty() && end == value.c_str() + value.size() && errno == 0;
        if (spelt && std::isfinite(number) && number >= low && number <= high &&
            (!whole || number == std::floor(number)))
          return {};
        return fmt::format("'{}' is not {}", value, meaning);
      },
      "NUMBER");
}

// CLI11 names the option or argument at fault; what the user needs next is the way to the help.
int UsageError(const CLI::ParseError& e) {
  std::string what = e.what();
  while (!what.empty() && (what.back() == '\n' || what.back() == '.')) what.pop_back();
  PrintUsageError(what);
  return convert::kExitUsage;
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
  // Asked for only when the help is printed.
  app.footer(
      [] { return "Output formats and their extensions: " + FormatsWithExtensions() + "."; });
  app.footer(convert::ExitStatusHelp() +
             " Stopped by SIGINT or SIGTERM: 130 or 143, with temporaries removed and the "
             "finished documents reported. A closed pipe (jwconvert big.jw | head) ends the run "
             "the same way, without a message, by SIGPIPE (141).");

  std::vector<std::string> inputs;
  app.add_option("inputs", inputs,
                 "Documents, or directories to convert recursively; - for standard input")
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
                 "Output file for one input, in a directory that exists; without -t its "
                 "extension picks the format (see below), and an extension that is no format's "
                 "is a usage error (a name without one is text). Output directory, made when "
                 "missing, for several inputs or a directory (the tree is mirrored). - or none: "
                 "standard output, for one input");
  std::string report;
  app.add_option("--report", report,
                 "Write one JSON line per document (path, status, error, layout version, "
                 "characters, paragraphs, milliseconds) to this file; - for standard output");
  std::string filter;
  app.add_option("--filter", filter, "Path of libjwfilter.so to load");
  app.add_flag("--identify", o.identify,
               "Tell for each file whether it is a document of this kind and its layout version; "
               "convert nothing");
  app.add_flag("--info", o.info,
               "Print what each document says about itself (layout version, page width, margins, "
               "default tab interval, fonts) and the characters, paragraphs and page breaks its "
               "conversion gives; convert nothing");
  app.add_flag("--json", o.json, "With --identify or --info: print one JSON line per file");
  std::string paper = "letter";
  app.add_option("--paper", paper,
                 "Paper for DOCX and ODT: letter or a4. Documents store no page height and no top "
                 "or bottom margin; these come from the paper, with 1 in margins (default letter)")
      ->type_name("PAPER")
      ->check(CLI::IsMember({"letter", "a4"}, CLI::ignore_case));
  std::string fields(convert::FieldStyleName(o.fields));
  app.add_option("--fields", fields,
                 fmt::format("Date and page-number fields: file (a date field shows the document "
                             "file's modification date, fixed; page numbers live in RTF, DOCX and "
                             "ODT), live (both filled in by the reading program in RTF, DOCX and "
                             "ODT) or text (the placeholders [date] and [page]); default {}",
                             fields))
      ->type_name("STYLE")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            if (convert::ParseFieldStyle(value)) return {};
            return fmt::format("unknown field style '{}'; choose one of: {}", value,
                               Choices(convert::FieldStyleNames()));
          },
          fmt::format("{{{}}}", fmt::join(convert::FieldStyleNames(), ",")), "fields"));
  app.add_option("--date-format", o.dateFormat,
                 fmt::format("With --fields file: the strftime format of the date, in local time "
                             "(TZ) as ls -l shows it, with English names (default {})",
                             convert::kDefaultDateFormat))
      ->type_name("FMT")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            const std::string problem = convert::DateFormatProblem(value);
            if (problem.empty()) return {};
            return fmt::format("'{}' cannot be the date's format: {}", value, problem);
          },
          "FMT", "date-format"));
  std::string fonts(convert::FontNamingName(o.fonts));
  app.add_option("--fonts", fonts,
                 fmt::format("Font names in RTF, DOCX and ODT: modern (the text names a modern "
                             "face of each font's class, Courier New, Times New Roman or Arial, "
                             "where systems of today lack the document's font, whose name the "
                             "file keeps beside it) or stored (the document's names); default {}",
                             fonts))
      ->type_name("NAMES")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            if (convert::ParseFontNaming(value)) return {};
            return fmt::format("unknown font naming '{}'; choose one of: {}", value,
                               Choices(convert::FontNamingNames()));
          },
          fmt::format("{{{}}}", fmt::join(convert::FontNamingNames(), ",")), "fonts"));
  app.add_option("--width", o.width,
                 "With -t text: wrap paragraphs at this many columns, keeping their indents "
                 "(default: one line per paragraph)")
      ->check(CLI::Range(1u, 100000u));
  app.add_flag("--layout", o.layout,
               "With -t text: lay each paragraph out on a character grid as a typewriter would "
               "(indents, tab stops with their leaders, centred and right-aligned lines), wrapped "
               "at the page's text width or at --width");
  app.add_flag("-q,--quiet", o.quiet, "No progress bar and no summary; warnings and errors remain");
  app.add_flag("--no-warnings", o.noWarnings,
               "No warnings on standard error (the report keeps them); errors remain");
  app.add_flag("-v,--verbose", o.verbose, "Print a line for each document as it ends");
  app.add_flag("--keep-extension", o.keepExtension,
               "Name each output after the input's whole name (LETTER.JW -> LETTER.JW.txt)");
  app.add_flag("--skip-existing", o.skipExisting,
               "Convert only documents whose output is missing or older than the document, so "
               "that an interrupted run goes on where it stopped");
  app.add_flag("--keep-mtime", o.keepMtime,
               "Give each output file its document's modification time (with --skip-existing, "
               "an output as old as its document is up to date)");
  app.add_flag("--salvage", o.salvage,
               "For a damaged document: recover the text its surviving blocks hold (exit 4 "
               "remains)");
  app.add_option("-j,--jobs", o.jobs, "Documents converted in parallel (default: the cores)")
      ->check(Number(1, 1024, true, "a whole number of jobs from 1 to 1024"));
  app.add_option("--timeout", o.timeoutSeconds,
                 "Seconds a document may take before it is stopped (default 60; 0: no limit)")
      ->check(Number(
          0, convert::kMaxTimeoutSeconds, false,
          fmt::format("a number of seconds from 0 (no limit) to {}", convert::kMaxTimeoutSeconds)));
  app.add_option("--max-output", o.maxOutput,
                 "Bytes of output a document may produce, e.g. 1GiB, 50MB, 4096 (default 1 GiB; "
                 "0: no limit)")
      ->transform(ByteSize("a number of bytes (0: no limit)"));
  app.add_option("--max-input", o.maxInput,
                 "Bytes read from standard input or a pipe, which is held in memory whole "
                 "(default 256 MiB; 0: no limit)")
      ->transform(ByteSize("a number of bytes"));

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return {std::nullopt, app.exit(e) == 0 ? convert::kExitOk : convert::kExitUsage};
  } catch (const CLI::ParseError& e) {
    return {std::nullopt, UsageError(e)};
  }

  if (o.json && !o.identify && !o.info) {
    PrintUsageError("--json needs --identify or --info");
    return {std::nullopt, convert::kExitUsage};
  }
  if (o.identify && o.info) {
    PrintError("--identify and --info cannot be combined");
    return {std::nullopt, convert::kExitUsage};
  }
  o.paper = *convert::ParsePaper(paper);
  o.fields = *convert::ParseFieldStyle(fields);
  o.fonts = *convert::ParseFontNaming(fonts);
  o.format = *convert::ParseFormat(format);
  o.formatGiven = app.count("--to") > 0;
  o.codePage = *convert::ParseCodePage(codePage);
  for (const auto& in : inputs) o.inputs.emplace_back(in);
  if (!output.empty() && !NamesStandardOutput(output)) o.output = output;
  if (!report.empty()) o.report = report;
  if (!filter.empty()) o.filter = filter;
  return {std::move(o), convert::kExitOk};
}

std::optional<std::string> TextOnlyOptionsError(const Options& o) {
  if (o.format == convert::Format::kText) return std::nullopt;
  const char* option = o.layout ? "--layout" : o.width > 0 ? "--width" : nullptr;
  if (option == nullptr) return std::nullopt;
  return fmt::format("{} needs -t text, not {}", option, convert::FormatName(o.format));
}

}  // namespace jw::jwconvert
