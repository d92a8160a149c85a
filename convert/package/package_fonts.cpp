/*
 * Builds the font list entry by entry: a new name adds a face to faces_, and its number maps to
 * that face's Font, so numbers sharing a name share one declaration.
 */
#include "convert/package/package_fonts.h"

#include <algorithm>
#include <utility>

namespace jw::convert {

PackageFonts::Face PackageFonts::FaceOf(std::string name) const {
  Face face;
  face.declaration = DeclarationOf(name);
  face.textFace = std::string(NamedFace(name, face.declaration, naming_));
  face.name = std::move(name);
  return face;
}

// FaceOf reads naming_, so naming_ must stay declared before withoutTable_.
PackageFonts::PackageFonts(FontNaming naming)
    : naming_(naming), withoutTable_(FaceOf(std::string(kDefaultFontName))) {}

void PackageFonts::Add(std::uint16_t number, std::string name) {
  // The limit counts numbers, so repeated names use it up too.
  if (byNumber_.size() >= kMaxFonts || byNumber_.contains(number)) return;
  if (name.empty()) return;
  auto known =
      std::find_if(faces_.begin(), faces_.end(), [&](const Face& f) { return f.name == name; });
  if (known == faces_.end()) known = faces_.insert(faces_.end(), FaceOf(std::move(name)));
  // A copy, since growing faces_ can move its elements; map nodes stay put, which keeps Find's
  // pointers valid.
  byNumber_.emplace(number, static_cast<const Font&>(*known));
}

const PackageFonts::Font* PackageFonts::Find(std::uint16_t number) const {
  const auto it = byNumber_.find(number);
  return it == byNumber_.end() ? nullptr : &it->second;
}

const PackageFonts::Font& PackageFonts::Default() const {
  // A reference into faces_ holds only until Add inserts another name.
  return faces_.empty() ? withoutTable_ : faces_.front();
}

std::vector<PackageFonts::Face> PackageFonts::Faces() const {
  if (faces_.empty()) return {withoutTable_};
  return faces_;
}

}  // namespace jw::convert
