#include "convert/package/package_fonts.h"

#include <algorithm>
#include <utility>

namespace jw::convert {

void PackageFonts::Add(std::uint16_t number, std::string name) {
  if (byNumber_.size() >= kMaxFonts || byNumber_.contains(number)) return;
  if (name.empty()) return;
  if (std::ranges::none_of(faces_, [&](const Face& f) { return f.name == name; }))
    faces_.push_back({name, DeclarationOf(name)});
  byNumber_.emplace(number, std::move(name));
}

const std::string* PackageFonts::Find(std::uint16_t number) const {
  const auto it = byNumber_.find(number);
  return it == byNumber_.end() ? nullptr : &it->second;
}

std::string PackageFonts::DefaultName() const {
  return faces_.empty() ? std::string(kDefaultFontName) : faces_.front().name;
}

std::vector<PackageFonts::Face> PackageFonts::Faces() const {
  if (faces_.empty()) return {{std::string(kDefaultFontName), DeclarationOf(kDefaultFontName)}};
  return faces_;
}

}  // namespace jw::convert
