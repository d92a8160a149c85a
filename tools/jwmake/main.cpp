// jwmake: writes a JustWrite / Q&A Write document from the markup of docs/jwmake-markup.md.
//
// Exit status: 0 written; 1 the input cannot be read, is not valid markup, or the output cannot
// be written; 2 the command line is wrong.

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "docwriter/markup.h"
#include "output_file.h"
#include "shape_options.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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
  CLI::App app{"Writes a JustWrite / Q&A Write document from plain-text markup."};
  app.set_version_flag("--version", std::string("jwmake ") + JW_VERSION);
  std::string input;
  std::string output;
  unsigned layout = 3;
  bool rawBytes = false;
  jw::jwmake::ShapeOptions shape;
  app.add_option("input", input, "markup file, or - for standard input")->required();
  app.add_option("-o,--output", output, "document to write (default: the input name with .jw)");
  app.add_option("-l,--layout", layout, "layout version, 0 to 8")
      ->capture_default_str()
      ->check(CLI::Range(0u, 8u));
  app.add_flag("--bytes", rawBytes, "write text bytes as they are instead of reading UTF-8");
  shape.addTo(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == 0 ? 0 : kExitUsage;
  }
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
    jw::docwriter::Document doc = jw::docwriter::ParseMarkup(
        source, static_cast<uint8_t>(layout), rawBytes ? TextEncoding::kBytes : TextEncoding::kUtf8,
        shape.trailing());
    shape.applyTo(doc);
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
