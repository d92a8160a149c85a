// The base of the renderers that write the document's text (all but the trace, which reports the
// raw bytes): each Character byte is counted and decoded with the document's code page here,
// once, and a code point no format shows (a control character) is dropped (Derived may hear of it
// in DropControl). What is left goes to
// `Derived::WriteCharacter(char32_t)`, and each special character, counted, to
// `Derived::WriteSpecial(host::Special)`. Derived is the final renderer class, so these calls are
// bound at compile time; and Derived defines WriteCharacter in its class body, so that the
// compiler makes one function of it and Character, as when each renderer decoded for itself. A
// renderer befriends this class to keep its two handlers private.
#pragma once

#include <cstdint>
#include <string>

#include "convert/render/codepage.h"
#include "convert/render/renderer.h"
#include "host/event_sink.h"

namespace jw::convert {

template <typename Derived>
class DecodingRenderer : public Renderer {
 public:
  void Character(std::uint8_t byte) final {
    CountCharacter();
    const char32_t c = decoding_[byte];
    if (IsControl(c)) {
      static_cast<Derived&>(*this).DropControl();
      return;
    }
    static_cast<Derived&>(*this).WriteCharacter(c);
  }
  void SpecialCharacter(host::Special special) final {
    CountSpecial(special);
    static_cast<Derived&>(*this).WriteSpecial(special);
  }

 protected:
  explicit DecodingRenderer(CodePage codePage)
      : codePage_(codePage), decoding_(DecodingTableOf(codePage)) {}

  CodePage codePage() const { return codePage_; }
  // Told of each control character dropped, for a renderer that keeps count of the characters it
  // is given.
  void DropControl() {}

  // For a byte the filter passes outside the text (a decimal tab's alignment character).
  char32_t Decode(std::uint8_t byte) const { return decoding_[byte]; }
  std::u32string FontName(const host::FontInfo& font) const {
    return DecodeFontName(codePage_, font.name);
  }

 private:
  CodePage codePage_;
  const DecodingTable& decoding_;  // of codePage_, which lives as long as the program
};

}  // namespace jw::convert
