// jwmake: writes a JustWrite / Q&A Write document from the markup of docs/jwmake-markup.md.
//
// Exit status: 0 written; 1 the input cannot be read, is not valid markup, or the output cannot
// be written; 2 the command line is wrong.

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "docwriter/markup.h"
#include "output_file.h"
#include "shape_options.h"
#include "tools/help/manual_help.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kDocumentGroup[] = "Document";
constexpr char kMessagesGroup[] = "Messages";
constexpr std::size_t kExitMeaningColumn = 12;

// Takes the input through stream buffer iterators, which skip nothing, so blanks and line ends
// reach the parser as they stand. A file that cannot be opened gives false, while an empty one
// gives true with an empty `text`, leaving it to the parser to judge.
bool readInput(const std::string& path, std::string& text) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Writes a JustWrite / Q&A Write document from a markup file (- reads standard input, and "
      "then -o is needed). The document is written to a temporary file beside it and renamed "
      "into place.",
      "jwmake"};
  app.formatter(std::make_shared<jw::help::ManualStyleHelp>(
      std::vector<std::string>{kDocumentGroup, jw::jwmake::kShapeGroup, kMessagesGroup}));
  // Given as a function, the footer is put together when the help is printed, not on each run.
  app.footer([] {
    return "\nExit status:\n" +
           jw::help::Entry("  0", "The document was written.", kExitMeaningColumn) +
           jw::help::Entry("  1",
                           "The input cannot be read or is not valid markup (the message names "
                           "the line), or the document cannot be written.",
                           kExitMeaningColumn) +
           jw::help::Entry("  2", "Usage error.", kExitMeaningColumn);
  });
  app.set_help_flag("-h,--help", "Print this help and exit")->group(kMessagesGroup);
  app.set_version_flag("--version", std::string("jwmake ") + JW_VERSION)
      ->description("Print the version and exit")
      ->group(kMessagesGroup);
  std::string input;
  std::string output;
  unsigned layout = 3;
  bool rawBytes = false;
  jw::jwmake::ShapeOptions shape;
  app.add_option("input", input)->required()->option_text("MARKUP|-");
  app.add_option("-o,--output", output,
                 "The document to write; by default the input's name with the extension .jw")
      ->option_text("FILE")
      ->group(kDocumentGroup);
  // The range check is what makes the later narrowing of `layout` to uint8_t lossless.
  app.add_option("-l,--layout", layout, "Layout version of the file, 0 to 8 (default 3)")
      ->option_text("N")
      ->check(CLI::Range(0u, 8u))
      ->group(kDocumentGroup);
  app.add_flag("--bytes", rawBytes,
               "Take text bytes as they are. Without it the input is UTF-8 and every character "
               "is written in code page 437; a character the code page lacks is an error")
      ->group(kDocumentGroup);
  shape.addTo(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help and --version as well as for mistakes. exit() prints what belongs to
    // the case and returns 0 for those two; its various error codes are all folded into
    // kExitUsage, so that a script sees 2 for any of them.
    int status = app.exit(e);
    return status == 0 ? 0 : kExitUsage;
  }
  // Comes after parsing, when the fields are filled, and before any input is read, so that a wrong
  // list of sizes ends with the usage status.
  if (std::string problem = shape.problem(); !problem.empty()) {
    std::cerr << "jwmake: " << problem << "\n";
    return kExitUsage;
  }
  if (output.empty()) {
    if (input == "-") {
      std::cerr << "jwmake: --output is needed when reading standard input\n";
      return kExitUsage;
    }
    size_t dot = input.find_last_of('.');
    size_t slash = input.find_last_of('/');
    // A dot counts only after the last slash, or a directory's dot would be taken for the
    // extension. For docs/letter.txt the dot is at 11 and the slash at 4, giving docs/letter.jw;
    // for a.b/letter the dot is at 1 and the slash at 3, so .jw is added to the whole name.
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    output = (hasExtension ? input.substr(0, dot) : input) + ".jw";
  }

  std::string source;
  if (!readInput(input, source)) {
    std::cerr << "jwmake: cannot read " << input << "\n";
    return kExitFailure;
  }
  try {
    using jw::docwriter::TextEncoding;
    // The trailing content goes in with the parse, next to the encoding its text shares; the other
    // shape options are set on the finished document.
    jw::docwriter::Document doc = jw::docwriter::ParseMarkup(
        source, static_cast<uint8_t>(layout), rawBytes ? TextEncoding::kBytes : TextEncoding::kUtf8,
        shape.trailing());
    shape.applyTo(doc);
    // Serialize() has returned before the writer is entered, so if it throws, no temporary file
    // has been made and an existing output stays as it was. Its result lives until the call ends,
    // long enough for the span.
    std::string failure = jw::jwmake::writeFileAtomically(output, doc.Serialize());
    if (!failure.empty()) {
      std::cerr << "jwmake: " << failure << "\n";
      return kExitFailure;
    }
  } catch (const jw::docwriter::MarkupError& e) {
    std::cerr << "jwmake: " << input << ": " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::logic_error& e) {
    // Text the document cannot index, or trailing content that contradicts itself.
    std::cerr << "jwmake: " << input << ": " << e.what() << "\n";
    return kExitFailure;
  }
  return 0;
}
