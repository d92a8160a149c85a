// The document's font table as the packaged formats declare it: one declaration per distinct name,
// and the font the document's text starts in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/render/font_family.h"

namespace jw::convert {

class PackageFonts {
 public:
  // A hostile stream could report fonts without end; a font table holds far fewer.
  static constexpr std::size_t kMaxFonts = 256;
  // The size of text that states none, as the packages' default style declares it: 12 pt.
  static constexpr std::uint16_t kDefaultHalfPoints = 24;

  struct Face {
    std::string name;
    FontDeclaration declaration;
  };

  // `name` is the entry's decoded name, in UTF-8; an entry without one is ignored, and so is one
  // for a number already defined.
  void Add(std::uint16_t number, std::string name);

  // The name for font number `number`, or nullptr when the table did not define it.
  const std::string* Find(std::uint16_t number) const;
  // The first entry's name, or kDefaultFontName.
  std::string DefaultName() const;
  // Distinct names in the order of their first entry; kDefaultFontName when there are none.
  std::vector<Face> Faces() const;

 private:
  std::map<std::uint16_t, std::string> byNumber_;
  std::vector<Face> faces_;
};

}  // namespace jw::convert
