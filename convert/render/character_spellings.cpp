/*
 * Packs bytes into a fixed-size spelling; the length is checked before the copy, so a spelling is
 * never cut short.
 */
#include "convert/render/character_spellings.h"

#include <algorithm>

namespace jw::convert {

host::CharacterRun::Spelling MakeSpelling(std::string_view bytes) {
  host::CharacterRun::Spelling spelling;
  if (bytes.size() > spelling.bytes.size()) return spelling;
  std::copy(bytes.begin(), bytes.end(), spelling.bytes.begin());
  spelling.size = static_cast<std::uint8_t>(bytes.size());
  return spelling;
}

}  // namespace jw::convert
