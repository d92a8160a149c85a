// What a font's name says of its face. The documents' font entries name printer and word-processor
// faces of the DOS era ("Letter Gothic", "CG Times", "Helv"), which few systems have now: the
// output formats name them as they are, and declare with them their class, their pitch and a modern
// face that stands in for them where they are missing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace jw::convert {

enum class FontClass { kUnknown, kSerif, kSans, kFixedPitch, kSymbol };

struct FontFacts {
  FontClass fontClass = FontClass::kUnknown;
  bool fixedPitch = false;
  // Characters per inch of a fixed-pitch face, where the name says it ("Courier 12cpi") or the face
  // has a usual one (Courier 10, Elite 12, Line Printer 16.67, at its usual size).
  std::optional<double> charactersPerInch;
};

// From one table of the faces DOS printers and word processors used; a name it does not hold is
// judged by its words ("Mono", "cpi" and "Gothic" are fixed-pitch, "Sans" sans, "Serif" and
// "Roman" serif). A name nothing says anything of is kUnknown and of variable pitch.
FontFacts FontFactsOf(std::string_view fontName);
std::optional<double> CharactersPerInch(std::string_view fontName);

// How the output formats declare a font.
struct FontDeclaration {
  // The font's class; serif for kUnknown, as a word processor's default face is.
  FontClass family = FontClass::kSerif;
  bool fixedPitch = false;
  // Modern faces of the class that common systems have, most common first, the font itself left
  // out (static strings).
  std::vector<std::string_view> substitutes;
  // The modern face the text names in the font's place (the first substitute); empty when the
  // font is itself a face of today: a substitute, or a name that the systems take for one.
  std::string_view standIn;
};
FontDeclaration DeclarationOf(std::string_view fontName);

// The face of a document without a font table, in every format: the documents were mostly typed
// in fixed pitch, and Courier is the printers' own.
inline constexpr std::string_view kDefaultFontName = "Courier New";

// The family class DOCX (w:family) and ODF (style:font-family-generic) declare: "roman", "swiss",
// "modern" or "decorative".
std::string_view OfficeFamilyClass(FontClass declared);

}  // namespace jw::convert
