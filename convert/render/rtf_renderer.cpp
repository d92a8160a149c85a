/*
 * Writes a document as one RTF group, straight to the output as its events arrive. The header goes
 * out in a fixed order, font table, then document properties, then page setup, and header_ records
 * how far it has got; whatever comes first, a font entry or text, starts it. Text is preceded by a
 * chain of lazy steps: ApplyCharFormat calls OpenParagraph, which calls EnsureHeader, so each can
 * be called at any time and writes only what is still due. Character formatting is kept as a
 * wanted and a written state, and only the differences become control words.
 */
#include "convert/render/rtf_renderer.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>

#include "convert/render/character_spellings.h"
#include "convert/render/field_text.h"
#include "convert/render/font_family.h"
#include "convert/render/font_naming.h"
#include "convert/render/tab_stops.h"
#include "convert/render/utf8.h"

namespace jw::convert {
namespace {

std::string_view FamilyWord(FontClass declared) {
  switch (declared) {
    case FontClass::kSans:
      return "\\fswiss";
    case FontClass::kFixedPitch:
      return "\\fmodern";
    case FontClass::kSymbol:
      return "\\ftech";
    case FontClass::kSerif:
    case FontClass::kUnknown:
      break;
  }
  return "\\froman";
}

struct Toggle {
  host::Attribute attribute;
  std::string_view on;
  std::string_view off;
};

// Superscript and subscript are not here: they exclude each other and share one word for off, so
// ApplyCharFormat handles them through vertical_.
constexpr std::array<Toggle, 4> kToggles = {{
    {host::Attribute::kBold, "\\b", "\\b0"},
    {host::Attribute::kItalic, "\\i", "\\i0"},
    {host::Attribute::kUnderline, "\\ul", "\\ulnone"},
    {host::Attribute::kStrikethrough, "\\strike", "\\strike0"},
}};

}  // namespace

// memo_ is a reference, bound to what ownMemo_ points to when the options bring no memo, so
// ownMemo_ has to be declared before it in the class.
RtfRenderer::RtfRenderer(std::ostream& out, const RenderOptions& options)
    : FormattedRenderer(options.codePage),
      out_(out, run_),
      rtf_(out_, AnsiFallback::For(options.codePage.windowsPage())),
      fields_(options),
      fontNaming_(options.fonts),
      page_(options.page),
      title_(options.title),
      metadata_(options.metadata),
      ownMemo_(options.memo != nullptr ? nullptr : std::make_unique<MarkupMemo>()),
      memo_(options.memo != nullptr ? *options.memo : *ownMemo_) {
  // Every character of a code page goes through the run, none to the slower event.
  static_assert(RtfWriter::kMaxEscapedBmpText <= host::CharacterRun::kMaxSpelling);
  // The fallbacks of a document code page are always those of its Windows page.
  const AnsiFallback& fallback = rtf_.fallback();
  // Setting spellings is what makes Run() offer the run to the driver. Each character is spelled
  // once for the table, with the same escaping as RtfWriter uses.
  run_.spellings = &SpellingsFor(options.codePage, [&fallback](char32_t c) {
    if (RtfWriter::IsPlainText(c)) {
      const char plain = static_cast<char>(c);
      return MakeSpelling(std::string_view(&plain, 1));
    }
    char rtf[RtfWriter::kMaxEscapedText];
    return MakeSpelling(std::string_view(rtf, RtfWriter::EscapedText(c, fallback, rtf)));
  });
}

// The numbers kept in fonts_ are those the table declares. ApplyCharFormat checks them, so text
// asking for a font that came too late stays in the font before it.
void RtfRenderer::FontEntry(const host::FontInfo& font) {
  if (header_ == Header::kDone) return;  // too late: the table is written
  StartFontTable(font.number);
  WriteFontDeclaration(font.number, FontName(font));
  fonts_.insert(font.number);
}

void RtfRenderer::EndFontTable() { EnsureHeader(); }

// The ANSI code page is the one whose bytes follow each \uN, for readers that do not read it.
void RtfRenderer::WriteHeaderStart() {
  // This brace opens the group of the whole document; DoFinish writes the one that closes it.
  rtf_.Raw("{");
  rtf_.Word("\\rtf1");
  rtf_.Word("\\ansi");
  rtf_.Word("\\ansicpg", rtf_.fallback().codePage().number());
  rtf_.Word("\\uc1");
}

// The first entry is the default font.
void RtfRenderer::StartFontTable(std::uint16_t defaultFont) {
  // Called for every entry, but only the first gets past this: with fonts 3 and then 5, the header
  // says \deff3 and the table is opened once.
  if (header_ != Header::kNone) return;
  WriteHeaderStart();
  rtf_.Word("\\deff", defaultFont);
  rtf_.Raw("{\\fonttbl");
  header_ = Header::kInFontTable;
}

// The family and pitch, then the face the text names, and in \\falt the other name: the document's
// behind its stand-in, or a modern face for a reader that lacks the document's.
void RtfRenderer::WriteFontDeclaration(std::uint16_t number, const std::u32string& name) {
  const std::string stored = ToUtf8(name);
  const FontDeclaration& declared = memo_.Declaration(stored);
  const std::string_view face = NamedFace(stored, declared, fontNaming_);
  const std::u32string named = face == stored ? name : FromUtf8(face);
  // Say the document names A. If NamedFace gives A too, A is written with its first substitute in
  // \falt, or with no \falt if it has none; if it gives B, B is written with A in \falt.
  const std::u32string alternative = face != stored ? name
                                     : declared.substitutes.empty()
                                         ? std::u32string()
                                         : FromUtf8(declared.substitutes.front());
  rtf_.Raw("{");
  rtf_.Word("\\f", number);
  rtf_.Word(FamilyWord(declared.family));
  rtf_.Word(declared.fixedPitch ? "\\fprq1" : "\\fprq2");
  for (const char32_t c : named) rtf_.Text(c, /*inName=*/true);
  if (!alternative.empty()) {
    rtf_.Raw("{\\*");
    rtf_.Word("\\falt");
    for (const char32_t c : alternative) rtf_.Text(c, /*inName=*/true);
    rtf_.Raw("}");
  }
  // A semicolon ends an entry of the font table, so it comes after the \falt group, which belongs
  // inside the entry.
  rtf_.Raw(";}");
}

void RtfRenderer::EnsureHeader() {
  if (header_ == Header::kDone) return;
  // No font was declared before the first text or the end: font 0 is written so that \deff0 refers
  // to something. It is not added to fonts_, so text gets it as the default and not by an \f word.
  if (header_ == Header::kNone) {
    StartFontTable(0);
    WriteFontDeclaration(0, FromUtf8(kDefaultFontName));
  }
  rtf_.Raw("}\n");
  header_ = Header::kDone;
  WriteDocumentProperties();
}

void RtfRenderer::WriteDocumentProperties() {
  auto destinationText = [this](std::string_view text) {
    // Only `title_` is outside text, which is UTF-8 (a file name); each byte a character would
    // garble it, so it is decoded.
    for (const char32_t c : FromUtf8(text)) rtf_.Text(c);
  };
  if (!metadata_.generator.empty()) {
    rtf_.Raw("{\\*");
    rtf_.Word("\\generator");
    destinationText(metadata_.generator);
    rtf_.Raw(";}");
  }
  const auto modified =
      metadata_.modified ? LocalTime(*metadata_.modified) : std::optional<std::tm>();
  // One flag both opens and closes the \info group, so the braces stay balanced and an empty group
  // is never written.
  const bool info = !title_.empty() || modified;
  if (info) {
    rtf_.Raw("{");
    rtf_.Word("\\info");
  }
  if (!title_.empty()) {
    rtf_.Raw("{");
    rtf_.Word("\\title");
    destinationText(title_);
    rtf_.Raw("}");
  }
  if (modified) {
    rtf_.Raw("{");
    rtf_.Word("\\revtim");
    // tm counts years from 1900 and months from 0: tm_year 94 with tm_mon 2 is written as \yr1994
    // and \mo3.
    rtf_.Word("\\yr", std::int64_t{modified->tm_year} + 1900);
    rtf_.Word("\\mo", modified->tm_mon + 1);
    rtf_.Word("\\dy", modified->tm_mday);
    rtf_.Word("\\hr", modified->tm_hour);
    rtf_.Word("\\min", modified->tm_min);
    rtf_.Raw("}");
  }
  if (info) rtf_.Raw("}");
  if (page_) {
    rtf_.Word("\\paperw", page_->width);
    rtf_.Word("\\paperh", page_->height);
    rtf_.Word("\\margl", page_->leftMargin);
    rtf_.Word("\\margr", page_->rightMargin);
    rtf_.Word("\\margt", page_->topMargin);
    rtf_.Word("\\margb", page_->bottomMargin);
    rtf_.Word("\\deftab", page_->defaultTabInterval);
  }
  if (!metadata_.generator.empty() || info || page_) rtf_.Raw("\n");
}

// The format is read when the paragraph's first content, or its break, arrives; format events
// after that take effect in the next paragraph. \pard resets the paragraph properties, which is
// why zero values below can be left out, but not the character formatting, so written_ stays true
// from one paragraph to the next.
void RtfRenderer::OpenParagraph() {
  EnsureHeader();
  if (paragraphOpen_) return;
  paragraphOpen_ = true;
  const ParagraphFormat& format = paragraph_.format();
  rtf_.Word("\\pard");
  switch (format.alignment) {
    case host::Alignment::kRight:
      rtf_.Word("\\qr");
      break;
    case host::Alignment::kCentre:
      rtf_.Word("\\qc");
      break;
    case host::Alignment::kJustified:
      rtf_.Word("\\qj");
      break;
    case host::Alignment::kLeft:
      rtf_.Word("\\ql");
      break;
  }
  if (format.left != 0) rtf_.Word("\\li", format.left);
  if (format.right != 0) rtf_.Word("\\ri", format.right);
  // RTF's first-line indent is relative to the left indent.
  if (format.firstLine != format.left) {
    // With left at 720 and firstLine at 360 this gives \fi-360, a hanging indent. The subtraction
    // is done in 64 bits because the difference of two 32-bit values may not fit in 32.
    rtf_.Word("\\fi", std::int64_t{format.firstLine} - format.left);
  }
  if (format.lineHeight > 0) {
    // Positive \sl is "at least": a larger font still gets room.
    rtf_.Word("\\sl", format.lineHeight);
    rtf_.Word("\\slmult0");
  }
  if (format.before != 0) rtf_.Word("\\sb", format.before);
  if (format.after != 0) rtf_.Word("\\sa", format.after);
  // The interval is the one \deftab announced; without a page no \deftab was written, and 0 is
  // passed.
  for (const host::TabStop& stop :
       StopsBeforeDefaultGrid(format.tabs, page_ ? page_->defaultTabInterval : 0)) {
    // \tx completes a stop, so its type and leader must come before it: a right stop at 5000 with
    // dots is \tqr, \tldot, \tx5000. A left stop has no type word.
    switch (stop.type) {
      case host::TabType::kRight:
        rtf_.Word("\\tqr");
        break;
      case host::TabType::kCentre:
        rtf_.Word("\\tqc");
        break;
      case host::TabType::kDecimal:
        rtf_.Word("\\tqdec");
        break;
      case host::TabType::kLeft:
        break;
    }
    if (stop.leader == '.') rtf_.Word("\\tldot");
    if (stop.leader == '_') rtf_.Word("\\tlul");
    rtf_.Word("\\tx", stop.position);
  }
}

void RtfRenderer::ApplyCharFormat() {
  OpenParagraph();
  for (const Toggle& toggle : kToggles) {
    const bool on = wanted_.attributes.Has(toggle.attribute);
    if (on != written_.attributes.Has(toggle.attribute)) {
      rtf_.Word(on ? toggle.on : toggle.off);
      written_.attributes.Set(toggle.attribute, on);
    }
  }
  // Superscript wins where both are on. If it is then turned off while subscript stays on, \sub is
  // written directly, with no \nosupersub between.
  const Vertical vertical = wanted_.attributes.Has(host::Attribute::kSuperscript) ? Vertical::kSuper
                            : wanted_.attributes.Has(host::Attribute::kSubscript) ? Vertical::kSub
                                                                                  : Vertical::kNone;
  if (vertical != vertical_) {
    rtf_.Word(vertical == Vertical::kSuper ? "\\super"
              : vertical == Vertical::kSub ? "\\sub"
                                           : "\\nosupersub");
    vertical_ = vertical;
  }
  // A font the table lacks is passed over and written_ left alone, so the text keeps its present
  // font and no \f refers to an undeclared number.
  if (wanted_.font && *wanted_.font != written_.font && fonts_.contains(*wanted_.font)) {
    rtf_.Word("\\f", *wanted_.font);
    written_.font = wanted_.font;
  }
  if (wanted_.halfPoints && *wanted_.halfPoints > 0 && wanted_.halfPoints != written_.halfPoints) {
    rtf_.Word("\\fs", *wanted_.halfPoints);
    written_.halfPoints = wanted_.halfPoints;
  }
}

// Formatting comes first even for a break or tab, and WriteField relies on it: the format it
// repeats is the written one. A page break stays inside its paragraph, which goes on after \page.
void RtfRenderer::WriteSpecial(host::Special special) {
  ApplyCharFormat();
  switch (special) {
    case host::Special::kTab:
      rtf_.Word("\\tab");
      break;
    case host::Special::kPageBreak:
      rtf_.Word("\\page");
      break;
    case host::Special::kLineBreak:
      rtf_.Word("\\line");
      break;
    case host::Special::kNonBreakingSpace:
      rtf_.Raw("\\~");
      break;
    case host::Special::kOptionalHyphen:
      rtf_.Raw("\\-");
      break;
    case host::Special::kNonBreakingHyphen:
      rtf_.Raw("\\_");
      break;
    case host::Special::kDateField:
      WriteField(special, "DATE ");
      break;
    case host::Special::kPageNumberField:
      WriteField(special, "PAGE ");
      break;
  }
}

// Readers give a field's result the formatting inside its own groups, not the run's around it:
// the run's formatting is written again in both.
void RtfRenderer::WriteField(host::Special field, std::string_view instruction) {
  const FieldText::Kind kind = fields_.KindOf(field, FieldText::Syntax::kWord);
  if (kind == FieldText::Kind::kText) {
    for (const char32_t c : FromUtf8(fields_.Text(field))) rtf_.Text(c);
    return;
  }
  // A fixed field is locked, so that a reader does not replace the stored date with today's. Any
  // other field gets an empty result, left for the reader to work out.
  const bool fixed = kind == FieldText::Kind::kFixed;
  rtf_.Raw("{");
  rtf_.Word("\\field");
  if (fixed) rtf_.Word("\\fldlock");
  rtf_.Raw("{\\*");
  rtf_.Word("\\fldinst");
  rtf_.Raw("{");
  WriteRunFormat();
  for (const char c : instruction) rtf_.Text(static_cast<char32_t>(c));
  // The date picture is a switch inside the instruction. Its backslash goes through Text, since
  // written raw it would be read as the start of an RTF control.
  if (fixed) {
    for (const char32_t c : FromUtf8("\\@ \"" + WordDatePicture(fields_.picture()) + "\" "))
      rtf_.Text(c);
  }
  rtf_.Raw("}}{");
  rtf_.Word("\\fldrslt");
  rtf_.Raw("{");
  WriteRunFormat();
  if (fixed) {
    for (const char32_t c : FromUtf8(fields_.Text(field))) rtf_.Text(c);
  }
  rtf_.Raw("}}}");
}

// Only what is on is written, taken from written_ and vertical_, not from wanted_: a font that
// ApplyCharFormat passed over does not turn up in a field either.
void RtfRenderer::WriteRunFormat() {
  for (const Toggle& toggle : kToggles) {
    if (written_.attributes.Has(toggle.attribute)) rtf_.Word(toggle.on);
  }
  if (vertical_ == Vertical::kSuper) rtf_.Word("\\super");
  if (vertical_ == Vertical::kSub) rtf_.Word("\\sub");
  if (written_.font) rtf_.Word("\\f", *written_.font);
  if (written_.halfPoints) rtf_.Word("\\fs", *written_.halfPoints);
}

void RtfRenderer::EndParagraph() {
  // A paragraph without content is still closed, so it is opened here to get its own \pard and
  // format.
  OpenParagraph();
  rtf_.Raw("\\par\n");
  paragraphOpen_ = false;
  out_.Flush();
}

// An empty document still gets a full header, and a font table cut short is closed first. A
// paragraph is ended only if it is open, so no empty one is added after the last break.
void RtfRenderer::DoFinish() {
  EnsureHeader();
  if (paragraphOpen_) rtf_.Raw("\\par\n");
  paragraphOpen_ = false;
  rtf_.Raw("}\n");
  out_.Flush();
}

}  // namespace jw::convert
