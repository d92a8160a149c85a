// What each byte of a code page becomes in one output format, as a table the host driver reads
// for every plain character (see host::CharacterRun). A renderer names its format's rule once, as
// a function of the decoded character, and uses the same rule for the characters that reach it
// as events, so the two ways cannot differ.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/render/codepage.h"
#include "convert/render/per_code_page.h"
#include "host/event_sink.h"

namespace jw::convert {

using Spellings = host::CharacterRun::Spellings;

// Empty when `bytes` is longer than a spelling holds: such a character stays an event.
host::CharacterRun::Spelling MakeSpelling(std::string_view bytes);

// The table of `spell` for the code page, built on the code page's first use. `spell(c)` gives
// the spelling of the character c, which is never a control character (those stay events), or
// an empty one for a character the renderer must see. A renderer's rule depends on the code page
// alone, so one table per code page serves every renderer of the format.
template <typename Spell>
const Spellings& SpellingsFor(CodePage codePage, Spell spell) {
  static PerCodePage<Spellings> tables;
  return tables.Get(codePage, [&] {
    const DecodingTable& decoding = DecodingTableOf(codePage);
    Spellings built{};
    for (std::size_t byte = 0; byte < built.size(); ++byte) {
      if (!IsControl(decoding[byte])) built[byte] = spell(decoding[byte]);
    }
    return built;
  });
}

}  // namespace jw::convert
