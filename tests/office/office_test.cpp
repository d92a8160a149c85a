// LibreOffice reads what jwconvert writes: every sample and a few generated documents go through
// `jwconvert -t docx` and `-t odt`, then through soffice to text, HTML and flat ODT. The text must
// be jwconvert's own text output, and the formatting the packages declare must survive the
// reading. LibreOffice starts slowly, so each conversion step handles all files at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "convert/package_reader.h"
#include "tests/support/documents.h"

namespace jw::testing {
namespace {

namespace fs = std::filesystem;
using convert::testing::ReadPackage;
using convert::testing::XmlPart;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

// LibreOffice's text: no byte order mark, no soft hyphens; jwconvert's: page breaks end lines
// (LibreOffice starts the text after a page break in a new paragraph). Both: no trailing
// newlines. (Blanks at line ends stay: a field may follow them.)
std::string Normalised(std::string text, bool fromOffice) {
  if (fromOffice) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    text = std::regex_replace(text, std::regex("\xC2\xAD"), "");
    text = std::regex_replace(text, std::regex("\r\n"), "\n");
  } else {
    text = std::regex_replace(text, std::regex("\f\n"), "\n");
    text = std::regex_replace(text, std::regex("\f"), "\n");
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Matches LibreOffice's text against jwconvert's, where LibreOffice shows a value for each field
// and jwconvert nothing: where they differ, a date or a page number may come in. Returns the
// number of field values taken, or -1 when the texts differ otherwise.
int MatchWithFields(const std::string& expected, const std::string& actual) {
  static const std::regex field("^([0-9]{1,4}([/.-][0-9]{1,4}){2}|[0-9]+)");
  std::size_t e = 0;
  std::size_t a = 0;
  int fields = 0;
  while (e < expected.size() || a < actual.size()) {
    if (e < expected.size() && a < actual.size() && expected[e] == actual[a]) {
      ++e;
      ++a;
      continue;
    }
    std::smatch m;
    const std::string rest = actual.substr(a, 32);
    if (!std::regex_search(rest, m, field)) return -1;
    a += static_cast<std::size_t>(m.length(0));
    ++fields;
  }
  return fields;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class OfficeReading : public ::testing::Test {
 protected:
  struct Document {
    std::string name;
    fs::path input;
    bool salvaged = false;  // damaged: converted with --salvage, which ends with exit 4
    std::string codePage = "437";
  };

  static void SetUpTestSuite() {
    const auto which = RunProcess({"/bin/sh", "-c", "command -v soffice"});
    if (which.exitCode != 0) return;
    available_ = true;
    const std::string soffice = which.out.substr(0, which.out.find('\n'));
    dir_ = fs::temp_directory_path() / ("jw-office-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
    for (const auto& entry : fs::directory_iterator(fs::path(JW_SOURCE_DIR) / "samples")) {
      if (entry.path().extension() == ".jw")
        documents_.push_back({entry.path().stem().string(), entry.path()});
    }
    WriteFile(dir_ / "in" / "formatting.jw", test::FormattingDocument());
    WriteFile(dir_ / "in" / "repeating.jw", test::RepeatingDocument());
    // A4 width with uneven margins, and a width of 0, which gets US Letter with 1 in margins.
    WriteFile(dir_ / "in" / "unusual-page.jw", test::OnPage({11906, 360, 1800, 2160}));
    WriteFile(dir_ / "in" / "no-page.jw", test::OnPage({0, 720, 1440, 1440}));
    documents_.push_back({"formatting", dir_ / "in" / "formatting.jw"});
    documents_.push_back({"repeating", dir_ / "in" / "repeating.jw"});
    documents_.push_back({"unusual-page", dir_ / "in" / "unusual-page.jw"});
    documents_.push_back({"no-page", dir_ / "in" / "no-page.jw"});
    WriteFile(dir_ / "in" / "salvaged.jw", test::DocumentWithALostBlock());
    documents_.push_back({"salvaged", dir_ / "in" / "salvaged.jw", true});
    // Text in other code pages: "Dvořák, Łódź, Ő és ű", Russian, and Romanian with the
    // comma-below letters that Windows-1250, the RTF's code page, lacks.
    const std::pair<std::string, std::vector<std::string>> texts[] = {
        {"852",
         {"Dvo\xFD\xA0k, \x9D\xA2"
          "d\xAB, \x8A \x82s \xFB"}},
        {"866",
         {"\x91\xEA\xA5\xE8\xEC \xA6\xA5 \xA5\xE9\xF1 \xED\xE2\xA8\xE5 \xA1\xE3\xAB\xAE\xAA"}},
        {"iso-8859-16",
         {"Bra\xBAov, \xDE"
          "ar\xE3, \xAA \xFE"}},
    };
    for (const auto& [codePage, paragraphs] : texts) {
      const std::string name = "codepage-" + codePage;
      WriteFile(dir_ / "in" / (name + ".jw"), test::Letter(3, paragraphs));
      documents_.push_back({name, dir_ / "in" / (name + ".jw"), false, codePage});
    }
    std::ranges::sort(documents_, {}, &Document::name);

    std::vector<std::string> packages;
    for (const Document& d : documents_) {
      for (const char* format : {"docx", "odt"}) {
        const fs::path out = dir_ / (d.name + "-" + format + "." + format);
        std::vector<std::string> argv = {JWCONVERT_PATH, "-q",   "--codepage", d.codePage,
                                         "-t",           format, "-o",         out.string()};
        if (d.salvaged) argv.push_back("--salvage");
        argv.push_back(d.input.string());
        const auto r = RunProcess(argv);
        ASSERT_EQ(r.exitCode, d.salvaged ? 4 : 0) << d.name << " " << format << ": " << r.err;
        packages.push_back(out.string());
        if (d.salvaged) continue;  // salvage recovers no fields to write as text
        const fs::path textFields = dir_ / (d.name + "-" + format + "-text." + format);
        const auto t =
            RunProcess({JWCONVERT_PATH, "-q", "--codepage", d.codePage, "-t", format, "--fields",
                        "text", "-o", textFields.string(), d.input.string()});
        ASSERT_EQ(t.exitCode, 0) << d.name << " " << format << ": " << t.err;
        packages.push_back(textFields.string());
      }
      if (!d.salvaged) {
        const fs::path rtf = dir_ / (d.name + "-rtf.rtf");
        const auto r = RunProcess({JWCONVERT_PATH, "-q", "--codepage", d.codePage, "-t", "rtf",
                                   "-o", rtf.string(), d.input.string()});
        ASSERT_EQ(r.exitCode, 0) << d.name << " rtf: " << r.err;
        packages.push_back(rtf.string());
      }
      if (!d.salvaged) {
        const auto info = RunProcess(
            {JWCONVERT_PATH, "--info", "--json", "--codepage", d.codePage, d.input.string()});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        facts_[d.name] = nlohmann::json::parse(info.out);
      }
      // jwconvert's text shows placeholders where LibreOffice shows the live fields' values; the
      // document's date it shows as the packages' fixed date fields do.
      for (const char* fields : {"file", "text"}) {
        std::vector<std::string> argv = {JWCONVERT_PATH, "-q",   "--codepage",
                                         d.codePage,     "-t",   "text",
                                         "--fields",     fields, d.input.string()};
        if (d.salvaged) argv.push_back("--salvage");
        const auto text = RunProcess(argv);
        ASSERT_EQ(text.exitCode, d.salvaged ? 4 : 0) << text.err;
        (fields[0] == 'f' ? expectedText_ : placeholderText_)[d.name] =
            std::regex_replace(text.out, std::regex("\\[(date|page)\\]"), "");
      }
    }
    // One soffice run per target format, each with all the packages.
    for (const auto& [target, sub] : std::vector<std::pair<std::string, std::string>>{
             {"txt:Text (encoded):UTF8", "txt"}, {"html", "html"}, {"fodt", "fodt"}}) {
      std::vector<std::string> argv = {
          soffice,        "-env:UserInstallation=file://" + (dir_ / "profile").string(),
          "--headless",   "--norestore",
          "--convert-to", target,
          "--outdir",     (dir_ / sub).string()};
      argv.insert(argv.end(), packages.begin(), packages.end());
      const auto r = RunProcess(argv, {"HOME=" + dir_.string()});
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
  }

  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (!available_) GTEST_SKIP() << "soffice is not installed";
  }

  static fs::path Converted(const std::string& name, const char* format, const char* sub,
                            const char* extension) {
    return dir_ / sub / (name + "-" + format + "." + extension);
  }
  static std::string Package(const std::string& name, const char* format, const char* part) {
    for (auto& e : ReadPackage(ReadFile(dir_ / (name + "-" + format + "." + format))))
      if (e.name == part) return e.data;
    return {};
  }
  // word/document.xml with its paragraphs' and runs' properties resolved from the styles.
  static std::string ResolvedDocxBody(const std::string& name) {
    return convert::testing::ResolvedDocxDocument(
        ReadPackage(ReadFile(dir_ / (name + "-docx.docx"))));
  }

  static inline bool available_ = false;
  static inline fs::path dir_;
  static inline std::vector<Document> documents_;
  static inline std::map<std::string, std::string> expectedText_;
  // With --fields text: no field shows anything of its own.
  static inline std::map<std::string, std::string> placeholderText_;
  static inline std::map<std::string, nlohmann::json> facts_;  // jwconvert --info --json
};

TEST_F(OfficeReading, TextIsJwconvertsTextWithFieldsFilledIn) {
  ASSERT_GE(documents_.size(), 7u);
  for (const Document& d : documents_) {
    const std::string expected = Normalised(expectedText_[d.name], false);
    for (const char* format : {"docx", "odt"}) {
      const fs::path txt = Converted(d.name, format, "txt", "txt");
      ASSERT_TRUE(fs::exists(txt)) << txt;
      const std::string actual = Normalised(ReadFile(txt), true);
      const std::string part =
          Package(d.name, format, format[0] == 'd' ? "word/document.xml" : "content.xml");
      // A fixed date is the same text in both: only the live fields are filled in.
      const int liveFieldsInPackage = format[0] == 'd' ? CountOf(part, "<w:fldSimple ")
                                                       : CountOf(part, "<text:date") +
                                                             CountOf(part, "<text:page-number") -
                                                             CountOf(part, "text:fixed=\"true\"");
      EXPECT_EQ(MatchWithFields(expected, actual), liveFieldsInPackage)
          << d.name << " " << format << "\n--- jwconvert:\n"
          << expected << "\n--- LibreOffice:\n"
          << actual;
    }
  }
}

// LibreOffice reads each RTF character's \uN, whatever the byte after it for other readers, in
// documents of other code pages than the default.
TEST_F(OfficeReading, RtfShowsTheCharactersOfEachCodePage) {
  int codePages = 0;
  for (const Document& d : documents_) {
    if (d.codePage == "437") continue;
    ++codePages;
    const fs::path txt = Converted(d.name, "rtf", "txt", "txt");
    ASSERT_TRUE(fs::exists(txt)) << txt;
    EXPECT_EQ(Normalised(ReadFile(txt), true), Normalised(expectedText_[d.name], false)) << d.name;
  }
  EXPECT_EQ(codePages, 3);
  EXPECT_NE(expectedText_["codepage-852"].find("Dvo\u0159\u00E1k, \u0141\u00F3d\u017A"),
            std::string::npos)
      << expectedText_["codepage-852"];
  EXPECT_NE(expectedText_["codepage-iso-8859-16"].find("Bra\u0219ov, \u021Aar\u0103"),
            std::string::npos)
      << expectedText_["codepage-iso-8859-16"];
}

TEST_F(OfficeReading, TextFieldsAreThePlaceholdersWhereTheOtherFieldsWere) {
  for (const Document& d : documents_) {
    if (d.salvaged) continue;
    const std::string expected = Normalised(placeholderText_[d.name], false);
    for (const char* format : {"docx", "odt"}) {
      const std::string live =
          Package(d.name, format, format[0] == 'd' ? "word/document.xml" : "content.xml");
      const int fields =
          format[0] == 'd'
              ? CountOf(live, "<w:fldSimple ") + CountOf(live, "w:fldCharType=\"begin\"")
              : CountOf(live, "<text:date") + CountOf(live, "<text:page-number");
      const fs::path txt = dir_ / "txt" / (d.name + "-" + format + "-text.txt");
      ASSERT_TRUE(fs::exists(txt)) << txt;
      std::string actual = Normalised(ReadFile(txt), true);
      EXPECT_EQ(CountOf(actual, "[date]") + CountOf(actual, "[page]"), fields)
          << d.name << " " << format;
      actual = std::regex_replace(actual, std::regex("\\[(date|page)\\]"), "");
      EXPECT_EQ(actual, expected) << d.name << " " << format;
    }
  }
}

// Inches as LibreOffice writes lengths in its flat ODT ("8.5in", "1.25in"), in twips.
double Twips(const std::string& attributes, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(attributes, m, std::regex(name + "=\"([0-9.]+)in\""))) return -1;
  return std::stod(m[1].str()) * 1440;
}

TEST_F(OfficeReading, ThePageIsTheDocumentsOwn) {
  const std::regex pageLayout("<style:page-layout-properties [^>]*fo:page-width[^>]*>");
  for (const Document& d : documents_) {
    if (d.salvaged) continue;  // its facts are those salvage could find, tested on their own
    const nlohmann::json& facts = facts_[d.name];
    const bool usable = facts["pageWidth"].get<int>() > 0;
    const double width = usable ? facts["pageWidth"].get<int>() : 12240;
    const double left = usable ? facts["leftMargin"].get<int>() : 1440;
    const double right = usable ? facts["rightMargin"].get<int>() : 1440;
    for (const char* format : {"docx", "odt", "rtf"}) {
      const std::string fodt = ReadFile(Converted(d.name, format, "fodt", "fodt"));
      std::smatch m;
      ASSERT_TRUE(std::regex_search(fodt, m, pageLayout)) << d.name << " " << format;
      const std::string layout = m.str(0);
      // LibreOffice rounds lengths to a thousandth of an inch or so: within 2 twips.
      EXPECT_NEAR(Twips(layout, "fo:page-width"), width, 2) << d.name << " " << format;
      EXPECT_NEAR(Twips(layout, "fo:page-height"), 15840, 2) << d.name << " " << format;
      EXPECT_NEAR(Twips(layout, "fo:margin-left"), left, 2) << d.name << " " << format;
      EXPECT_NEAR(Twips(layout, "fo:margin-right"), right, 2) << d.name << " " << format;
      EXPECT_NEAR(Twips(layout, "fo:margin-top"), 1440, 2) << d.name << " " << format;
    }
  }
  EXPECT_EQ(facts_["letter"]["leftMargin"], 1800) << "the letter's 1.25 in margins";
  EXPECT_EQ(facts_["unusual-page"]["pageWidth"], 11906);
}

// What the DOCX says of a paragraph or a run, and how LibreOffice's HTML shows it.
struct Shown {
  std::string docxXpath;   // a count over word/document.xml, its properties resolved
  std::string htmlMarker;  // in LibreOffice's HTML of both packages
};

TEST_F(OfficeReading, HtmlShowsTheAttributesAndAlignments) {
  const Shown shown[] = {
      {"count(//w:r[w:rPr/w:b])", "<b>"},
      {"count(//w:r[w:rPr/w:i])", "<i>"},
      {"count(//w:r[w:rPr/w:u])", "<u>"},
      {"count(//w:r[w:rPr/w:strike])", "<strike>"},
      {"count(//w:r[w:rPr/w:vertAlign/@w:val='superscript'])", "<sup>"},
      {"count(//w:r[w:rPr/w:vertAlign/@w:val='subscript'])", "<sub>"},
      {"count(//w:jc[@w:val='center'])", "align=\"center\""},
      {"count(//w:jc[@w:val='right'])", "align=\"right\""},
      {"count(//w:jc[@w:val='both'])", "align=\"justify\""},
  };
  int seen = 0;
  for (const Document& d : documents_) {
    const XmlPart docx(ResolvedDocxBody(d.name));
    ASSERT_TRUE(docx.ok()) << d.name;
    for (const char* format : {"docx", "odt"}) {
      const std::string html = ReadFile(Converted(d.name, format, "html", "html"));
      ASSERT_FALSE(html.empty()) << d.name << " " << format;
      for (const Shown& s : shown) {
        const bool has = docx.Eval(s.docxXpath) != "0";
        seen += has;
        EXPECT_EQ(html.find(s.htmlMarker) != std::string::npos, has)
            << d.name << " " << format << ": " << s.htmlMarker;
      }
    }
  }
  EXPECT_GE(seen, 2 * 9);  // the generated document has each at least once
}

// Tab stops do not show in HTML: LibreOffice's own ODF export of what it read shows them.
TEST_F(OfficeReading, TabStopsSurviveWithTypesAndLeaders) {
  struct Stop {
    std::string docxXpath;
    std::string fodtMarker;
  };
  const Stop stops[] = {
      {"count(//w:tabs/w:tab[@w:val='right'])", "style:type=\"right\""},
      {"count(//w:tabs/w:tab[@w:val='center'])", "style:type=\"center\""},
      {"count(//w:tabs/w:tab[@w:val='decimal'])", "style:type=\"char\""},
      {"count(//w:tabs/w:tab[@w:leader='dot'])", "style:leader-text=\".\""},
      {"count(//w:tabs/w:tab[@w:leader='underscore'])", "style:leader-text=\"_\""},
  };
  for (const Document& d : documents_) {
    const XmlPart docx(ResolvedDocxBody(d.name));
    for (const char* format : {"docx", "odt"}) {
      const std::string fodt = ReadFile(Converted(d.name, format, "fodt", "fodt"));
      ASSERT_FALSE(fodt.empty()) << d.name << " " << format;
      for (const Stop& s : stops) {
        EXPECT_EQ(fodt.find(s.fodtMarker) != std::string::npos, docx.Eval(s.docxXpath) != "0")
            << d.name << " " << format << ": " << s.fodtMarker;
      }
    }
  }
}

}  // namespace
}  // namespace jw::testing
