#include "convert/render/font_family.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/render/font_naming.h"

namespace jw::convert::testing {
namespace {

struct Named {
  std::string_view name;
  FontClass fontClass;
  bool fixedPitch;
  std::optional<double> charactersPerInch;
};

constexpr FontClass kSerif = FontClass::kSerif;
constexpr FontClass kSans = FontClass::kSans;
constexpr FontClass kFixed = FontClass::kFixedPitch;
constexpr FontClass kSymbol = FontClass::kSymbol;
constexpr FontClass kUnknown = FontClass::kUnknown;
constexpr std::nullopt_t kNone = std::nullopt;

const Named kNames[] = {
    // The faces of the table, at their usual pitch.
    {"Courier", kFixed, true, 10},
    {"Courier New", kFixed, true, 10},
    {"Pica", kFixed, true, 10},
    {"Elite", kFixed, true, 12},
    {"Prestige Elite", kFixed, true, 12},
    {"Prestige Pica", kFixed, true, 10},
    {"Letter Gothic", kFixed, true, 12},
    {"Line Printer", kFixed, true, 16.67},
    {"Gothic", kFixed, true, kNone},
    {"OCR-A", kFixed, true, 10},
    {"OCR B", kFixed, true, 10},
    {"Orator", kFixed, true, 10},
    {"Presentation", kFixed, true, kNone},
    {"Boldface", kFixed, true, kNone},
    {"CG Times", kSerif, false, kNone},
    {"Dutch", kSerif, false, kNone},
    {"Roman", kSerif, false, kNone},
    {"Times", kSerif, false, kNone},
    {"Tms Rmn", kSerif, false, kNone},
    {"TmsRmn", kSerif, false, kNone},
    {"Times New Roman", kSerif, false, kNone},
    {"Century Schoolbook", kSerif, false, kNone},
    {"Garamond", kSerif, false, kNone},
    {"Bookman", kSerif, false, kNone},
    {"Palatino", kSerif, false, kNone},
    {"Swiss", kSans, false, kNone},
    {"Helv", kSans, false, kNone},
    {"Helvetica", kSans, false, kNone},
    {"Univers", kSans, false, kNone},
    {"Arial", kSans, false, kNone},
    {"Avant Garde", kSans, false, kNone},
    {"Optima", kSans, false, kNone},
    {"Symbol", kSymbol, false, kNone},
    {"Dingbats", kSymbol, false, kNone},
    {"Zapf Dingbats", kSymbol, false, kNone},
    {"Wingdings", kSymbol, false, kNone},
    {"Line Draw", kSymbol, true, kNone},
    // The longest match wins: these are not the shorter face they hold.
    {"Century Gothic", kSans, false, kNone},
    {"Franklin Gothic", kSans, false, kNone},
    {"Zapf Chancery", kSerif, false, kNone},
    // Whole words only: "Universal" is not Univers, nor "Romanesque" Roman.
    {"Universal", kUnknown, false, kNone},
    {"Romanesque", kUnknown, false, kNone},
    // Case, punctuation, sizes and styles around the face's name.
    {"LETTER GOTHIC", kFixed, true, 12},
    {"courier-bold", kFixed, true, 10},
    {"LinePrinter", kFixed, true, 16.67},
    {"Helv Narrow", kSans, false, kNone},
    {"Dutch 801 Roman", kSerif, false, kNone},
    {"Swiss 721 Bold", kSans, false, kNone},
    {"CG Times Italic 12pt", kSerif, false, kNone},
    {"Courier 12", kFixed, true, 10},  // a bare number is a size as often as a pitch
    // The pitch a name states wins over the face's usual one, and makes any face fixed.
    {"Courier 12cpi", kFixed, true, 12},
    {"Courier 10 Pitch", kFixed, true, 10},
    {"Letter Gothic 16.67cpi", kFixed, true, 16.67},
    {"Roman 10cpi", kFixed, true, 10},
    {"Draft 17cpi", kFixed, true, 17},
    {"Symbol 10cpi", kSymbol, true, 10},
    {"PS 12 CPI", kFixed, true, 12},
    {"Courier 0cpi", kFixed, true, 10},     // no pitch: the face's own
    {"Narrow 99cpi", kFixed, true, kNone},  // no printer had that pitch: "cpi" says fixed
    // Patterns for the names the table does not hold.
    {"Liberation Mono", kFixed, true, kNone},
    {"DejaVuSansMono", kFixed, true, kNone},
    {"Lucida Sans Typewriter", kFixed, true, kNone},
    {"Monotype Corsiva", kUnknown, false, kNone},  // a foundry, not "mono"
    {"Gill Sans", kSans, false, kNone},
    {"MS Sans Serif", kSans, false, kNone},
    {"DejaVu Serif", kSerif, false, kNone},
    // Nothing to go by.
    {"Quillwort", kUnknown, false, kNone},
    {"", kUnknown, false, kNone},
    {"12", kUnknown, false, kNone},
    {"\xC3\x89l\xC3\xA9gante", kUnknown, false, kNone},
};

TEST(FontFacts, EachNameHasItsClassPitchAndCharactersPerInch) {
  for (const Named& n : kNames) {
    const FontFacts facts = FontFactsOf(n.name);
    EXPECT_EQ(facts.fontClass, n.fontClass) << n.name;
    EXPECT_EQ(facts.fixedPitch, n.fixedPitch) << n.name;
    ASSERT_EQ(facts.charactersPerInch.has_value(), n.charactersPerInch.has_value()) << n.name;
    if (n.charactersPerInch) {
      EXPECT_NEAR(*facts.charactersPerInch, *n.charactersPerInch, 1e-9) << n.name;
    }
    EXPECT_EQ(CharactersPerInch(n.name).has_value(), n.charactersPerInch.has_value()) << n.name;
  }
}

struct Declared {
  std::string_view name;
  FontClass family;
  bool fixedPitch;
  std::vector<std::string_view> substitutes;
  std::string_view standIn;  // empty: a face of today
};

TEST(FontDeclaration, NamesTheClassAndModernFacesThatStandIn) {
  const Declared cases[] = {
      {"Letter Gothic", kFixed, true, {"Courier New", "Liberation Mono"}, "Courier New"},
      {"CG Times", kSerif, false, {"Times New Roman", "Liberation Serif"}, "Times New Roman"},
      {"Helv", kSans, false, {"Arial", "Liberation Sans"}, "Arial"},
      {"Zapf Dingbats", kSymbol, false, {"Symbol", "OpenSymbol"}, "Symbol"},
      {"Wingdings", kSymbol, false, {"Symbol", "OpenSymbol"}, ""},
      // Its characters are the code page's line-drawing ones, not pictures.
      {"Line Draw", kSymbol, true, {"Symbol", "OpenSymbol"}, "Courier New"},
      // A name nothing is known of is declared as a word processor's default face, serif, and
      // of variable pitch.
      {"Quillwort", kSerif, false, {"Times New Roman", "Liberation Serif"}, "Times New Roman"},
      // A substitute does not stand in for itself, however its name is spelt, and is a face
      // of today.
      {"courier new", kFixed, true, {"Liberation Mono"}, ""},
      {"TimesNewRoman", kSerif, false, {"Liberation Serif"}, ""},
      {"Liberation Serif", kSerif, false, {"Times New Roman"}, ""},
      {"OpenSymbol", kSymbol, false, {"Symbol"}, ""},
      {kDefaultFontName, kFixed, true, {"Liberation Mono"}, ""},
      // Names the systems take for a substitute are faces of today; a longer name or one with
      // a pitch is not.
      {"Courier", kFixed, true, {"Courier New", "Liberation Mono"}, ""},
      {"HELVETICA", kSans, false, {"Arial", "Liberation Sans"}, ""},
      {"Times", kSerif, false, {"Times New Roman", "Liberation Serif"}, ""},
      {"Times Roman", kSerif, false, {"Times New Roman", "Liberation Serif"}, "Times New Roman"},
      {"Courier 12cpi", kFixed, true, {"Courier New", "Liberation Mono"}, "Courier New"},
      {"Helvetica Narrow", kSans, false, {"Arial", "Liberation Sans"}, "Arial"},
  };
  for (const Declared& c : cases) {
    const FontDeclaration d = DeclarationOf(c.name);
    EXPECT_EQ(d.family, c.family) << c.name;
    EXPECT_EQ(d.fixedPitch, c.fixedPitch) << c.name;
    EXPECT_EQ(d.substitutes, c.substitutes) << c.name;
    EXPECT_EQ(d.standIn, c.standIn) << c.name;
    EXPECT_EQ(NamedFace(c.name, d, FontNaming::kModern), c.standIn.empty() ? c.name : c.standIn)
        << c.name;
    EXPECT_EQ(NamedFace(c.name, d, FontNaming::kStored), c.name);
  }
  EXPECT_EQ(OfficeFamilyClass(kSerif), "roman");
  EXPECT_EQ(OfficeFamilyClass(kSans), "swiss");
  EXPECT_EQ(OfficeFamilyClass(kFixed), "modern");
  EXPECT_EQ(OfficeFamilyClass(kSymbol), "decorative");
}

TEST(FontNaming, ReadsItsNamesInAnyLetterCase) {
  EXPECT_EQ(ParseFontNaming("modern"), FontNaming::kModern);
  EXPECT_EQ(ParseFontNaming("Stored"), FontNaming::kStored);
  EXPECT_EQ(ParseFontNaming("document"), std::nullopt);
  for (const FontNaming naming : kFontNamings)
    EXPECT_EQ(ParseFontNaming(FontNamingName(naming)), naming);
}

}  // namespace
}  // namespace jw::convert::testing
