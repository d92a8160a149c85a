// The document's font table as the packaged formats declare it: one declaration per distinct name,
// the face the text names for each (FontNaming), and the font the document's text starts in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/render/font_family.h"
#include "convert/render/font_naming.h"

namespace jw::convert {

class PackageFonts {
 public:
  // A hostile stream could report fonts without end; a font table holds far fewer.
  static constexpr std::size_t kMaxFonts = 256;
  // The size of text that states none, as the packages' default style declares it: 12 pt.
  static constexpr std::uint16_t kDefaultHalfPoints = 24;

  struct Font {
    std::string name;      // the document's
    std::string textFace;  // the face the text names: `name`, or its stand-in
  };
  struct Face : Font {
    FontDeclaration declaration;  // of `name`
  };

  explicit PackageFonts(FontNaming naming);

  // `name` is the entry's decoded name, in UTF-8; an entry without one is ignored, and so is one
  // for a number already defined.
  void Add(std::uint16_t number, std::string name);

  // Font number `number`, or nullptr when the table did not define it. Stays valid.
  const Font* Find(std::uint16_t number) const;
  // The first entry, or kDefaultFontName.
  const Font& Default() const;
  // Distinct names in the order of their first entry; kDefaultFontName when there are none.
  std::vector<Face> Faces() const;

 private:
  Face FaceOf(std::string name) const;

  FontNaming naming_;
  Face withoutTable_;  // kDefaultFontName's
  std::map<std::uint16_t, Font> byNumber_;
  std::vector<Face> faces_;
};

}  // namespace jw::convert
