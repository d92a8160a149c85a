// The faces LibreOffice renders jwconvert's fonts in: a document with one paragraph per font goes
// through `jwconvert -t docx`, `-t odt` and `-t rtf`, then through soffice to PDF, and the PDF's
// font of each paragraph must be of the font's class. Skipped when soffice or pdftohtml is not
// installed.
//
// What LibreOffice honours (7.4, and its importers as they are since): from DOCX's and RTF's font
// tables only the name and the character set; w:altName, w:family, w:pitch, w:panose1 and w:sig,
// \falt, \froman... and \fprq are read and dropped. From ODT's font faces the name, the generic
// family and the pitch; on systems whose fonts come from fontconfig a missing face is looked up
// there by the first name of svg:font-family with its weight, slant and pitch only, so the pitch
// brings a fixed-pitch face and the generic family nothing (fontconfig's default is sans). So a
// face the system has, or knows by another name (Courier, Times, Helvetica), is used in every
// format, and that is what the default `--fonts modern` gives the text: a modern face of the
// font's class wherever the document's is one of the printers' own. With `--fonts stored` a
// missing fixed-pitch face gets a fixed-pitch one from ODT only, and a missing serif face sans
// from all three: kept here as the record of why the default is what it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "docwriter/markup.h"

namespace jw::testing {
namespace {

namespace fs = std::filesystem;

enum class Face { kFixed, kSerif, kSans };

const char* FaceName(Face face) {
  switch (face) {
    case Face::kFixed:
      return "fixed-pitch";
    case Face::kSerif:
      return "serif";
    case Face::kSans:
      break;
  }
  return "sans";
}

// The class of a PDF font by its name ("ABCDEF+LiberationMono", "DejaVuSans").
Face FaceOf(const std::string& pdfFont) {
  const std::string name = pdfFont.substr(pdfFont.find('+') + 1);
  if (std::regex_search(name, std::regex("Mono|Courier", std::regex::icase))) return Face::kFixed;
  if (std::regex_search(name, std::regex("Sans", std::regex::icase))) return Face::kSans;
  if (std::regex_search(name, std::regex("Serif|Times|Roman", std::regex::icase)))
    return Face::kSerif;
  return Face::kSans;
}

struct Font {
  std::string name;  // also its paragraph's text
  Face face;
  // Where LibreOffice shows it in a face of its class with `--fonts stored`; with the default,
  // every format does.
  std::vector<std::string> storedFormats;
};

const std::vector<std::string> kAll = {"docx", "odt", "rtf"};

const Font kFonts[] = {
    {"Courier", Face::kFixed, kAll},
    {"Times", Face::kSerif, kAll},
    {"Helvetica", Face::kSans, kAll},
    {"Letter Gothic", Face::kFixed, {"odt"}},
    {"Prestige Elite", Face::kFixed, {"odt"}},
    {"Line Printer", Face::kFixed, {"odt"}},
    {"CG Times", Face::kSerif, {}},
    {"Dutch", Face::kSerif, {}},
    {"Roman", Face::kSerif, {}},
    {"Swiss", Face::kSans, kAll},
    {"Helv", Face::kSans, kAll},
    {"Univers", Face::kSans, kAll},
    // Nothing is known of it: a word processor's default face, serif.
    {"Quillwort Grotesk", Face::kSerif, {}},
};

const char* const kNamings[] = {"modern", "stored"};

// The text of each line of a PDF and the font it is in, as pdftohtml -xml tells them.
std::map<std::string, std::string> FontsOfLines(const std::string& xml) {
  std::map<std::string, std::string> fonts;
  const std::regex fontspec("<fontspec id=\"(\\d+)\"[^>]* family=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), fontspec);
       it != std::sregex_iterator(); ++it)
    fonts[(*it)[1]] = (*it)[2];
  std::map<std::string, std::string> lines;
  const std::regex text("<text [^>]*font=\"(\\d+)\">([^<]*)</text>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), text); it != std::sregex_iterator();
       ++it)
    lines[(*it)[2]] = fonts[(*it)[1]];
  return lines;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

TEST(OfficeFonts, LibreOfficeShowsEachFontInAFaceOfItsClass) {
  const auto soffice = RunProcess({"/bin/sh", "-c", "command -v soffice"});
  const auto pdftohtml = RunProcess({"/bin/sh", "-c", "command -v pdftohtml"});
  if (soffice.exitCode != 0 || pdftohtml.exitCode != 0)
    GTEST_SKIP() << "soffice or pdftohtml is not installed";
  const fs::path dir =
      fs::temp_directory_path() / ("jw-office-fonts-test-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  std::string markup;
  int code = 0x10;
  for (const Font& f : kFonts)
    markup += ".font \"" + f.name + "\" code=" + std::to_string(code++) + "\n";
  for (const Font& f : kFonts) markup += "{font " + f.name + "}" + f.name + "\n\n";
  WriteFile(dir / "faces.jw", docwriter::ParseMarkup(markup, 3).Serialize());
  // No font table: the default face.
  WriteFile(dir / "plain.jw", docwriter::ParseMarkup("No font table\n", 3).Serialize());

  std::vector<std::string> outputs;
  for (const char* document : {"faces", "plain"}) {
    for (const char* naming : kNamings) {
      for (const std::string& format : kAll) {
        const std::string name = std::string(document) + "-" + naming + "-" + format;
        const fs::path out = dir / (name + "." + format);
        std::vector<std::string> args = {JWCONVERT_PATH, "-q", "-t", format, "-o", out.string()};
        // The default is modern.
        if (std::string(naming) != "modern") args.insert(args.end(), {"--fonts", naming});
        args.push_back((dir / (std::string(document) + ".jw")).string());
        const auto r = RunProcess(args);
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        outputs.push_back(out.string());
      }
    }
  }
  std::vector<std::string> argv = {soffice.out.substr(0, soffice.out.find('\n')),
                                   "-env:UserInstallation=file://" + (dir / "profile").string(),
                                   "--headless",
                                   "--norestore",
                                   "--convert-to",
                                   "pdf",
                                   "--outdir",
                                   (dir / "pdf").string()};
  argv.insert(argv.end(), outputs.begin(), outputs.end());
  const auto converted = RunProcess(argv, {"HOME=" + dir.string()});
  ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;

  const std::string pdftohtmlPath = pdftohtml.out.substr(0, pdftohtml.out.find('\n'));
  auto linesOf = [&](const std::string& pdf) {
    const auto r =
        RunProcess({pdftohtmlPath, "-xml", "-stdout", "-i", "-q", (dir / "pdf" / pdf).string()});
    EXPECT_EQ(r.exitCode, 0) << pdf << ": " << r.err;
    return FontsOfLines(r.out);
  };
  for (const std::string naming : kNamings) {
    for (const std::string& format : kAll) {
      const std::string name = naming + "-" + format;
      const auto lines = linesOf("faces-" + name + ".pdf");
      for (const Font& f : kFonts) {
        if (naming == "stored" &&
            std::ranges::find(f.storedFormats, format) == f.storedFormats.end())
          continue;
        ASSERT_TRUE(lines.contains(f.name)) << name << ": no line " << f.name;
        EXPECT_EQ(FaceName(FaceOf(lines.at(f.name))), std::string(FaceName(f.face)))
            << name << ": " << f.name << " is in " << lines.at(f.name);
      }
      // A document without a font table is in a fixed-pitch face everywhere.
      const auto plain = linesOf("plain-" + name + ".pdf");
      ASSERT_TRUE(plain.contains("No font table")) << name;
      EXPECT_EQ(FaceName(FaceOf(plain.at("No font table"))), std::string("fixed-pitch"))
          << name << ": " << plain.at("No font table");
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace jw::testing
