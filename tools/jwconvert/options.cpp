/*
 * Turns argv into an Options value, or into an exit code when the run ends at the command line.
 * ParseCommandLine() declares the options to CLI11: flags, numbers and the date format go straight
 * into Options, while names such as the paper or code page land in local strings that validators
 * check during the parse. After it, rules between options are tested and the strings converted to
 * typed values, which relies on those checks having run. TextOnlyOptionsError() stands apart, for
 * use once the output format is settled.
 */
#include "tools/jwconvert/options.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "convert/service/byte_size.h"
#include "convert/service/option_values.h"
#include "convert/service/outcome.h"
#include "tools/help/manual_help.h"
#include "tools/jwconvert/messages.h"
#include "tools/jwconvert/output_format.h"
#include "tools/jwconvert/standard_output.h"

#ifndef JW_VERSION
// Used when the build defines no version; --version then prints "jwconvert 0". A definition from
// the build must be a string literal, since it is appended to a std::string.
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
  // Added after the loop so that it is the last name, the one set off by "or". It also means that
  // back() below has an element even if the loop added none.
  names.push_back(convert::Describe(convert::Format::kTrace).description);
  const auto last = names.back();
  names.pop_back();
  return fmt::format("{} or {}", fmt::join(names, ", "), last);
}

// Reads a size as every front end does, and leaves its number of bytes for CLI11 to convert. A
// negative size is refused here: the size reader would take it for a huge one, or for none.
CLI::Validator ByteSize(std::string_view meaning) {
  // Has to be attached with transform(): check() would run it on a copy, and the text with its
  // unit would reach CLI11's number conversion. The meaning is copied into the lambda because the
  // validator is called long after this function has returned.
  return CLI::Validator(
      [meaning = std::string(meaning)](std::string& value) -> std::string {
        // A minus sign anywhere in the text skips the size reader and gives an empty result, so
        // "-5" ends in the same message as any text that is no size.
        const auto size = value.find('-') == std::string::npos
                              ? convert::ParseByteSize(value)
                              : convert::ParsedByteSize{std::nullopt, {}};
        if (!size.bytes)
          return fmt::format("'{}' is not a size; it expects {}, e.g. 50MB or 1GiB", value,
                             meaning);
        // The text is replaced by plain digits: "1GiB" becomes "1073741824", which CLI11 then
        // converts to the 64-bit field.
        value = std::to_string(*size.bytes);
        // To CLI11 an empty string from a validator means accepted; any other text is the error
        // shown.
        return {};
      },
      "");
}

// A number the whole text must spell, within [low, high]: "abc", "nan", "-5" and "5x" are
// refused with what the option expects, rather than read as no limit or as out of range.
CLI::Validator Number(double low, double high, bool whole, std::string_view meaning) {
  // Only judges the text and leaves it unchanged, so CLI11 converts what the user typed. The
  // string capture matters here: --timeout passes a meaning formatted into a temporary, which is
  // gone by the time of the parse.
  return CLI::Validator(
      [=, meaning = std::string(meaning)](std::string& value) -> std::string {
        char* end = nullptr;
        // strtod() sets errno on a range error but never resets it, so an older value would refuse
        // a good number.
        errno = 0;
        const double number = std::strtod(value.c_str(), &end);
        // For an empty text strtod() leaves end at the start, which is also the end of the text,
        // hence the separate test. "5x" stops at the x and fails the comparison; "1e999" overflows
        // and fails on errno.
        const bool spelt = !value.empty() && end == value.c_str() + value.size() && errno == 0;
        // strtod() reads "nan" and "inf" as complete numbers, so they get this far and are refused
        // by isfinite(). With `whole`, 2.5 differs from its floor, 2, and is refused too.
        if (spelt && std::isfinite(number) && number >= low && number <= high &&
            (!whole || number == std::floor(number)))
          return {};
        return fmt::format("'{}' is not {}", value, meaning);
      },
      "");
}

// The option groups. The same constants go to group() and to the help formatter's list, so a new
// group has to be entered in both places under one spelling.
constexpr char kOutputGroup[] = "Output";
constexpr char kContentGroup[] = "Text, pages and fields";
constexpr char kIdentifyGroup[] = "Identifying and damaged documents";
constexpr char kLimitsGroup[] = "Workers and limits";
constexpr char kMessagesGroup[] = "Messages";

// Leaves room for the widest entry: "130, 143" with its indent of two takes 10 columns.
constexpr std::size_t kExitMeaningColumn = 12;

using help::Entry;
using help::Wrapped;

// The codes are text because one entry can cover two statuses, as "130, 143" does.
struct ExitStatus {
  std::string codes;
  std::string meaning;
};

// What jwconvert's exit statuses mean; docs/jwconvert.1 and the README list the same.
std::vector<ExitStatus> ExitStatuses() {
  // The numbered entries take their codes from the constants, so they follow a change there. The
  // signal entries are literal, by the shell's convention of 128 plus the signal number: SIGINT 2
  // gives 130, SIGTERM 15 gives 143 and SIGPIPE 13 gives 141.
  return {
      {fmt::format("{}", convert::kExitOk), "Every document was converted."},
      {fmt::format("{}", convert::kExitIo),
       "A file could not be opened, read or written, or the filter could not be loaded."},
      {fmt::format("{}", convert::kExitUsage), "Usage error."},
      {fmt::format("{}", convert::kExitNotThisFormat), "Not a JustWrite or Q&A Write document."},
      {fmt::format("{}", convert::kExitDamaged),
       "Damaged document, or the conversion crashed; a partial or salvaged output is written "
       "all the same."},
      {fmt::format("{}", convert::kExitLimit),
       "Stopped by --timeout, --max-output or --max-input."},
      {"130, 143",
       "Stopped by SIGINT (Ctrl-C) or SIGTERM: the workers are ended, temporary files removed "
       "and the finished documents reported."},
      {"141",
       "Standard output, standard error or the report went to a pipe that closed (jwconvert "
       "big.jw | head): the run ends as for SIGINT, without a message, by SIGPIPE."},
  };
}

// The sections after the options: the formats' extensions and the exit statuses.
std::string HelpSections() {
  std::string out = "\nOutput formats and their extensions:\n";
  out += Wrapped(FormatsWithExtensions() + ".", "  ", 2);
  out += "\nExit status:\n";
  for (const auto& status : ExitStatuses())
    out += Entry("  " + status.codes, status.meaning, kExitMeaningColumn);
  // The order written here does not matter, as the sort below settles it. A new exit code that a
  // converted document can give must be added for the sentence to name it.
  std::vector<int> severest = {convert::kExitNotThisFormat, convert::kExitDamaged,
                               convert::kExitLimit, convert::kExitIo};
  // Asks MoreSevere() for the order, so the help cannot drift from the rule it describes. Without
  // a != b, equal codes would each come before the other, which a sort's comparison must not say.
  // An order of 1, 5, 4, 3 reads "1, then 5, 4, 3".
  std::ranges::sort(severest,
                    [](int a, int b) { return a != b && convert::MoreSevere(a, b) == a; });
  out +=
      Wrapped(fmt::format("With several inputs the most severe applies: {}, then {}.",
                          severest.front(), fmt::join(severest.begin() + 1, severest.end(), ", ")),
              "  ", 2);
  return out;
}

// CLI11 names the option or argument at fault; what the user needs next is the way to the help.
int UsageError(const CLI::ParseError& e) {
  // Trailing newlines and full stops are cut because PrintUsageError() continues the sentence:
  // "inputs is required." has to become "inputs is required; try --help".
  std::string what = e.what();
  while (!what.empty() && (what.back() == '\n' || what.back() == '.')) what.pop_back();
  PrintUsageError(what);
  return convert::kExitUsage;
}

}  // namespace

// Works in three steps: declare the options, parse, then check and convert. CLI11 holds references
// to the fields of `o` and to the local strings, so these must stay in place until the parse is
// over. A variable whose option is not given keeps the value it has before the parse, which is how
// defaults work here.
ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  Options o;
  // hardware_concurrency() may return 0 when the number is unknown; one job is the least that can
  // run.
  const unsigned cores = std::thread::hardware_concurrency();
  o.jobs = cores > 0 ? cores : 1;

  CLI::App app{
      fmt::format("Converts JustWrite 1.0/2.0 and Q&A Write 3.0 documents to {}. A directory is "
                  "converted recursively, and - is standard input.\n"
                  "Documents are converted in worker processes, so a document that runs too long, "
                  "writes too much or crashes the filter only ends its worker and never stops the "
                  "others.",
                  FormatsInProse()),
      "jwconvert"};
  app.formatter(std::make_shared<help::ManualStyleHelp>(std::vector<std::string>{
      kOutputGroup, kContentGroup, kIdentifyGroup, kLimitsGroup, kMessagesGroup}));
  // Asked for only when the help is printed.
  app.footer([] { return HelpSections(); });

  // Being required, a command line without inputs is a usage error, though --help and --version
  // still work alone.
  std::vector<std::string> inputs;
  app.add_option("inputs", inputs)->required()->option_text("FILE|DIR|-...");

  // The default does not pass through the validator, yet it is converted like a given value after
  // the parse, so it must be a name that ParseFormat() knows. It also overrides the default in
  // Options.
  std::string format = "text";
  app.add_option("-t,--to", format,
                 fmt::format("Output format: {}. Default: the format of -o FILE's extension "
                             "(below), text for a name without one or for standard output",
                             Choices(convert::FormatNames())))
      ->group(kOutputGroup)
      ->option_text("FORMAT")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return convert::FormatProblem(value); }, "",
          "format"));
  std::string output;
  app.add_option("-o,--output", output,
                 "For one input, the output file, in a directory that exists; without -t its "
                 "extension picks the format, and an extension that is no format's is a usage "
                 "error. For several inputs or a directory, the output directory, made when "
                 "missing (the tree is mirrored). - or none: standard output, for one input")
      ->group(kOutputGroup)
      ->option_text("PATH");
  app.add_flag("--keep-extension", o.keepExtension,
               "Name each output after its input's whole name: letter.jw -> letter.jw.txt")
      ->group(kOutputGroup);
  app.add_flag("--skip-existing", o.skipExisting,
               "Convert only documents whose output is missing or older than the document, so "
               "that a run started again after an interruption converts exactly the rest")
      ->group(kOutputGroup);
  app.add_flag("--keep-mtime", o.keepMtime,
               "Give each output file its document's modification time (with --skip-existing, "
               "such an output is up to date)")
      ->group(kOutputGroup);
  std::string report;
  app.add_option("--report", report,
                 "Write one JSON line per document (path, status, error, layout version, counts, "
                 "the document's facts, its file's time and size, the output written, warnings) "
                 "to FILE; - for standard output, the converted text then going to -o")
      ->group(kOutputGroup)
      ->option_text("FILE");
  // Starts from the name of the default in Options, so that the help text, the unused option and
  // the conversion back after the parse agree on one value.
  std::string compression(convert::PackageCompressionName(o.compression));
  app.add_option("--compression", compression,
                 fmt::format("DOCX and ODT: fast or small (several times the work for a package "
                             "about a fifth smaller); default {}",
                             compression))
      ->group(kOutputGroup)
      ->option_text(fmt::format("{}", fmt::join(convert::PackageCompressionNames(), "|")))
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            return convert::PackageCompressionProblem(value);
          },
          "", "compression"));

  // This text decides the code page when the option is absent, replacing the one Options starts
  // with. The help spells out 437 as well, so a new default has to be changed in both places.
  std::string codePage = "437";
  app.add_option("--codepage", codePage,
                 fmt::format("Code page of the documents' text (default 437), by number or name "
                             "in any letter case: {}, and aliases such as cp852, windows-1250 "
                             "and latin2",
                             Choices(convert::CodePageNames())))
      ->group(kContentGroup)
      ->option_text("CODEPAGE")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return convert::CodePageProblem(value); }, "",
          "codepage"));
  std::string paper = "letter";
  app.add_option("--paper", paper,
                 "DOCX, ODT, RTF and HTML: the paper that gives the page height, which documents "
                 "do not store, with 1\u00a0in top and bottom margins (default letter); width and "
                 "left and right margins are the document's")
      ->group(kContentGroup)
      ->option_text(fmt::format("{}", fmt::join(convert::PaperNames(), "|")))
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return convert::PaperProblem(value); }, "",
          "paper"));
  // The default comes from Options, but the help marks "file" as the default in words; changing
  // one calls for changing the other. The same holds for --fonts below.
  std::string fields(convert::FieldStyleName(o.fields));
  app.add_option("--fields", fields,
                 fmt::format("Date and page-number fields. file (default): a date field shows the "
                             "document file's modification date, fixed; page numbers are live "
                             "fields in RTF, DOCX and ODT. live: dates too are filled in by the "
                             "reading program. text: the placeholders [date] and [page]"))
      ->group(kContentGroup)
      ->option_text(fmt::format("{}", fmt::join(convert::FieldStyleNames(), "|")))
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return convert::FieldStyleProblem(value); }, "",
          "fields"));
  // Goes straight into Options: the format stays text, so after the validator has accepted it
  // there is nothing to convert.
  app.add_option("--date-format", o.dateFormat,
                 fmt::format("With --fields file: the strftime format of the date, in local time "
                             "(TZ) as ls -l shows it, with English names (default {})",
                             convert::kDefaultDateFormat))
      ->group(kContentGroup)
      ->option_text("FMT")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return convert::DateFormatValueProblem(value); },
          "", "date-format"));
  std::string fonts(convert::FontNamingName(o.fonts));
  app.add_option("--fonts", fonts,
                 fmt::format("Font names in RTF, DOCX and ODT. modern (default): the text names a "
                             "modern face of each font's class (Courier New, Times New Roman, "
                             "Arial) where systems of today lack the document's font, whose name "
                             "the file keeps beside it. stored: the document's names"))
      ->group(kContentGroup)
      ->option_text(fmt::format("{}", fmt::join(convert::FontNamingNames(), "|")))
      ->check(CLI::Validator(
          [](std::string& value) -> std::string { return convert::FontNamingProblem(value); }, "",
          "fonts"));
  // 0 in Options means that no width was given, and --width 0 is refused, as the range starts at
  // 1. The upper limit comes from kMaxWrapWidth while the help states it in digits, so the two
  // have to be kept in step.
  app.add_option("--width", o.width,
                 "With -t text: wrap paragraphs at N columns (1 to 100000), keeping their indents "
                 "(default: one line per paragraph)")
      ->group(kContentGroup)
      ->option_text("N")
      ->check(Number(1, convert::kMaxWrapWidth, true, convert::WrapWidthMeaning()));
  // Accepted here with any format, since the format may not be settled yet; TextOnlyOptionsError()
  // refuses it for the others.
  app.add_flag("--layout", o.layout,
               "With -t text: lay each paragraph out on a character grid as a typewriter would "
               "(indents, tab stops with their leaders, centred and right-aligned lines), wrapped "
               "at the page's text width or at --width")
      ->group(kContentGroup);

  app.add_flag("--identify", o.identify,
               "Tell for each file whether it is a document of this kind and its layout version "
               "(0 to 8); convert nothing")
      ->group(kIdentifyGroup);
  app.add_flag("--info", o.info,
               "Print what each document says about itself (layout version, page width, margins, "
               "default tab interval, fonts, its file's modification time) and the characters, "
               "paragraphs and page breaks its conversion gives; convert nothing")
      ->group(kIdentifyGroup);
  app.add_flag("--json", o.json, "With --identify or --info: print one JSON line per file")
      ->group(kIdentifyGroup);
  app.add_flag("--salvage", o.salvage,
               "For a damaged document: recover the text its surviving blocks hold (exit 4 "
               "remains)")
      ->group(kIdentifyGroup);

  app.add_option("-j,--jobs", o.jobs, "Documents converted in parallel (default: the cores)")
      ->group(kLimitsGroup)
      ->option_text("N")
      ->check(Number(1, 1024, true, "a whole number of jobs from 1 to 1024"));
  // Not limited to whole numbers: 0.5 is half a second. 0 lies within the range because it stands
  // for no limit.
  app.add_option("--timeout", o.timeoutSeconds,
                 "Seconds a document may take before it is stopped, and the longest wait for "
                 "standard input or a pipe to end (default 60; 0: no limit)")
      ->group(kLimitsGroup)
      ->option_text("SECONDS")
      ->check(Number(
          0, convert::kMaxTimeoutSeconds, false,
          fmt::format("a number of seconds from 0 (no limit) to {}", convert::kMaxTimeoutSeconds)));
  app.add_option("--max-output", o.maxOutput,
                 "Bytes of output a document may produce, e.g. 4096, 50MB or 1GiB, the units "
                 "multiples of 1024 (default 1\u00a0GiB; 0: no limit)")
      ->group(kLimitsGroup)
      ->option_text("SIZE")
      ->transform(ByteSize("a number of bytes (0: no limit)"));
  app.add_option("--max-memory", o.maxMemory,
                 "Bytes of memory a worker may allocate while it converts a document, e.g. 2GiB "
                 "(default 4\u00a0GiB; 0: no limit)")
      ->group(kLimitsGroup)
      ->option_text("SIZE")
      ->transform(ByteSize("a number of bytes (0: no limit)"));
  // The default stated in the help is kDefaultMaxInput, 256 << 20 or 268435456 bytes.
  app.add_option("--max-input", o.maxInput,
                 "Bytes read from standard input or a pipe, which is held in memory whole "
                 "(default 256\u00a0MiB; 0: no limit)")
      ->group(kLimitsGroup)
      ->option_text("SIZE")
      ->transform(ByteSize("a number of bytes"));
  std::string filter;
  app.add_option("--filter", filter,
                 "The libjwfilter.so to load (default: $JWFILTER_LIBRARY, else the one next to "
                 "jwconvert, else the installed one)")
      ->group(kLimitsGroup)
      ->option_text("PATH");

  app.add_flag("-q,--quiet", o.quiet, "No progress bar and no summary; warnings and errors remain")
      ->group(kMessagesGroup);
  app.add_flag("--no-warnings", o.noWarnings,
               "No warnings on standard error (the report keeps them); errors remain")
      ->group(kMessagesGroup);
  app.add_flag("-v,--verbose", o.verbose, "Print a line for each document as it ends")
      ->group(kMessagesGroup);
  app.set_version_flag("--version", std::string("jwconvert ") + JW_VERSION,
                       "Print the version and exit")
      ->group(kMessagesGroup);
  // Replaces the help flag that CLI::App sets up by itself, to give it this wording and group.
  app.set_help_flag("-h,--help", "Print this help and exit")->group(kMessagesGroup);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // Help and version arrive as exceptions derived from CLI::Success, itself a ParseError, so
    // this handler has to stand before the next. app.exit() prints the text asked for and returns
    // 0.
    return {std::nullopt, app.exit(e) == 0 ? convert::kExitOk : convert::kExitUsage};
  } catch (const CLI::ParseError& e) {
    // Does not go through app.exit(), which would print the error in CLI11's own form rather than
    // as a jwconvert message.
    return {std::nullopt, UsageError(e)};
  }

  // Given all three flags, the command line passes this test and is refused by the next one.
  if (o.json && !o.identify && !o.info) {
    PrintUsageError("--json needs --identify or --info");
    return {std::nullopt, convert::kExitUsage};
  }
  if (o.identify && o.info) {
    PrintError("--identify and --info cannot be combined");
    return {std::nullopt, convert::kExitUsage};
  }
  // The dereferences from here on count on the validators having refused unknown names during the
  // parse, and on the defaults being known names. An option added without a validator has to test
  // its result before using it.
  o.paper = *convert::ParsePaper(paper);
  o.fields = *convert::ParseFieldStyle(fields);
  o.compression = *convert::ParsePackageCompression(compression);
  o.fonts = *convert::ParseFontNaming(fonts);
  o.format = *convert::ParseFormat(format);
  // Tells "-t text" from the default "text", which the string alone cannot. -t and --to are one
  // option, so counting the long name covers both.
  o.formatGiven = app.count("--to") > 0;
  o.codePage = *convert::ParseCodePage(codePage);
  for (const auto& in : inputs) o.inputs.emplace_back(in);
  // With "-o -" the field stays empty, exactly as without -o, so later code has one way to
  // recognise standard output.
  if (!output.empty() && !NamesStandardOutput(output)) o.output = output;
  // Unlike the output, a report of "-" is kept as the path "-", which leaves its meaning to the
  // code that opens the report.
  if (!report.empty()) o.report = report;
  if (!filter.empty()) o.filter = filter;
  return {std::move(o), convert::kExitOk};
}

// Not called by ParseCommandLine(), because without -t the format there is still the default,
// text. With "--width 80 -o a.rtf" the conflict shows only after the extension has set o.format.
std::optional<std::string> TextOnlyOptionsError(const Options& o) {
  const auto option = convert::MisplacedTextOption(o.format, o.width, o.layout);
  if (!option) return std::nullopt;
  // Anything but kLayout is reported as --width, so a third text-only option would need a case of
  // its own. One option is named even when both are misplaced.
  return fmt::format("{} needs -t text, not {}",
                     *option == convert::TextOnlyOption::kLayout ? "--layout" : "--width",
                     convert::FormatName(o.format));
}

}  // namespace jw::jwconvert
