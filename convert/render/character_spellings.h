// What each byte of a code page becomes in one output format, as a table the host driver reads
// for every plain character (see host::CharacterRun). A renderer names its format's rule once, as
// a function of the decoded character, and uses the same rule for the characters that reach it
// as events, so the two ways cannot differ.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "convert/render/codepage.h"
#include "host/event_sink.h"

namespace jw::convert {

using Spellings = host::CharacterRun::Spellings;

// Empty when `bytes` is longer than a spelling holds: such a character stays an event.
host::CharacterRun::Spelling MakeSpelling(std::string_view bytes);

// The table of `spell` for each code page, built on first use. `spell(c)` gives the spelling of
// the character c, which is never a control character (those stay events), or an empty one for
// a character the renderer must see.
template <typename Spell>
const Spellings& SpellingsFor(CodePage codePage, Spell spell) {
  static const std::array<Spellings, 4> tables = [&spell] {
    std::array<Spellings, 4> built{};
    for (std::size_t page = 0; page < built.size(); ++page) {
      for (std::size_t byte = 0; byte < 256; ++byte) {
        const char32_t c = ToUnicode(kCodePages[page], static_cast<std::uint8_t>(byte));
        if (!IsControl(c)) built[page][byte] = spell(c);
      }
    }
    return built;
  }();
  for (std::size_t page = 0; page < tables.size(); ++page) {
    if (kCodePages[page] == codePage) return tables[page];
  }
  return tables[0];
}

}  // namespace jw::convert
