/*
 * Writes characters, specials and fields as UTF-8, each after BeginContent has paid out the
 * newlines of the empty paragraphs held back. EndParagraph either ends an open line or adds to
 * that count.
 */
#include "convert/render/text_renderer.h"

#include "convert/render/character_spellings.h"
#include "convert/render/field_text.h"
#include "convert/render/plain_text_special.h"
#include "convert/render/utf8.h"

namespace jw::convert {

TextRenderer::TextRenderer(std::ostream& out, const RenderOptions& options)
    : DecodingRenderer(options.codePage), out_(out, run_), fields_(options) {
  run_.spellings = &SpellingsFor(options.codePage, [](char32_t c) {
    char bytes[kMaxUtf8];
    return MakeSpelling(std::string_view(bytes, EncodeUtf8(bytes, c)));
  });
}

void TextRenderer::BeginContent() {
  for (; pendingEmptyLines_ > 0; --pendingEmptyLines_) out_.Put('\n');
  lineOpen_ = true;
}

void TextRenderer::WriteSpecial(host::Special special) {
  if (IsField(special)) {
    BeginContent();
    out_.Write(fields_.Text(special));
    return;
  }
  const char32_t c = PlainTextCharacter(special);
  // Returning before BeginContent leaves the line unopened, so a paragraph of nothing but such
  // specials still counts as empty.
  if (c == 0) return;
  BeginContent();
  out_.PutUtf8(c);
}

void TextRenderer::EndParagraph() {
  if (lineOpen_) {
    out_.Put('\n');
    out_.Flush();
  } else {
    ++pendingEmptyLines_;
  }
  lineOpen_ = false;
}

void TextRenderer::DoFinish() {
  // Empty paragraphs still pending are dropped here; only a line left open gets its newline.
  if (lineOpen_) out_.Put('\n');
  lineOpen_ = false;
  out_.Flush();
}

}  // namespace jw::convert
