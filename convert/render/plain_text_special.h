// The character a special stands for in plain text, which the text renderers (one line per
// paragraph, wrapped and laid out) share: they differ only in what they do with tabs and breaks.
#pragma once

#include "host/event_sink.h"

namespace jw::convert {

// 0 for a field, whose text is FieldText's, and for an optional hyphen, which plain text drops
// (no line of it is broken at the writer's place).
constexpr char32_t PlainTextCharacter(host::Special special) {
  switch (special) {
    case host::Special::kTab:
      return U'\t';
    case host::Special::kPageBreak:
      return U'\f';
    case host::Special::kLineBreak:
      return U'\n';
    case host::Special::kNonBreakingSpace:
      return 0x00A0;
    case host::Special::kNonBreakingHyphen:
      return 0x2011;
    case host::Special::kDateField:
    case host::Special::kPageNumberField:
    case host::Special::kOptionalHyphen:
      return 0;
  }
  return 0;  // a code this host does not know
}

constexpr bool IsField(host::Special special) {
  return special == host::Special::kDateField || special == host::Special::kPageNumberField;
}

}  // namespace jw::convert
