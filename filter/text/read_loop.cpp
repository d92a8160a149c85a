// Delivering the content: control records and the characters of their runs, in passes that end
// with a break the host answers.
#include <jwfilter/host_abi.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "filter/storage/block_io.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

constexpr int kFieldTextCode = 5;
constexpr int kParagraphEndCode = 13;
constexpr int kFirstPrintable = 32;
constexpr std::uint32_t kRunUntilTextEnds = 0xFFFFFFFFu;

// Values of a field record: which field or special character its text code 5 stands for.
constexpr std::uint16_t kFieldNonBreakingHyphen = 2;
constexpr std::uint16_t kFieldPageNumber = 4;
constexpr std::uint16_t kFieldDate = 7;

// Lives for one read call.
struct Pass {
  bool announce = true;       // report the paragraph format at the start of the next pass
  bool pendingBreak = false;  // end the pass after the next character step
  std::uint16_t breakKind = JW_BREAK_PARAGRAPH;
};

// Block numbers count up once per block passed; a host that keeps reading after the end must
// not push them out of their range.
void IncrementSaturating(std::int16_t& n) {
  if (n < std::numeric_limits<std::int16_t>::max()) ++n;
}

struct Attribute {
  std::uint8_t bit;
  std::int32_t code;
};
constexpr Attribute kBold{0x01, JW_ATTRIBUTE_BOLD};
constexpr Attribute kItalic{0x02, JW_ATTRIBUTE_ITALIC};
constexpr Attribute kUnderline{0x04, JW_ATTRIBUTE_UNDERLINE};
constexpr Attribute kStrikethrough{0x08, JW_ATTRIBUTE_STRIKETHROUGH};
constexpr Attribute kSuperscript{0x10, JW_ATTRIBUTE_SUPERSCRIPT};
constexpr Attribute kSubscript{0x20, JW_ATTRIBUTE_SUBSCRIPT};

// In the order in which a read call reports the attributes in force.
constexpr Attribute kAttributesInOrder[] = {kBold,          kItalic,      kUnderline,
                                            kStrikethrough, kSuperscript, kSubscript};

void ReportAttribute(const HostOutput& out, const Attribute& a, bool on) {
  OutProperty(out, JW_PROPERTY_ATTRIBUTE, a.code, on ? 1 : 0, 0);
}

// Bold, italic, underline and strike-through: a switching-on value flips the bit, any other
// value clears it; the change is reported either way.
void SwitchAttribute(const TextContext& c, const Attribute& a, bool switchesOn) {
  std::uint8_t& bits = c.reading.position.attributeBits;
  if (switchesOn) {
    bits = static_cast<std::uint8_t>(bits ^ a.bit);
    ReportAttribute(c.output, a, true);
  } else {
    bits = static_cast<std::uint8_t>(bits & ~a.bit);
    ReportAttribute(c.output, a, false);
  }
}

void ClearIfSet(const TextContext& c, const Attribute& a) {
  std::uint8_t& bits = c.reading.position.attributeBits;
  if (bits & a.bit) {
    bits = static_cast<std::uint8_t>(bits & ~a.bit);
    ReportAttribute(c.output, a, false);
  }
}

// Superscript and subscript, of which at most one is on.
void SwitchScript(const TextContext& c, std::uint16_t value) {
  std::uint8_t& bits = c.reading.position.attributeBits;
  if (value == 1) {
    ClearIfSet(c, kSubscript);
    bits = static_cast<std::uint8_t>(bits ^ kSuperscript.bit);
    ReportAttribute(c.output, kSuperscript, true);
  } else if (value == 2 || value == 0xFFFF) {
    ClearIfSet(c, kSuperscript);
    bits = static_cast<std::uint8_t>(bits ^ kSubscript.bit);
    ReportAttribute(c.output, kSubscript, true);
  } else {
    ClearIfSet(c, kSuperscript);
    ClearIfSet(c, kSubscript);
  }
}

void EndOfRecordBlock(const TextContext& c, Pass& pass) {
  ReadingState& s = c.reading;
  StreamPosition& pos = s.position;
  IncrementSaturating(pos.recordBlockNumber);
  if (pos.recordBlockNumber < s.textStream.recordBlockCount &&
      SelectRecordBlock(s, c.search) != -1) {
    pos.runCharsLeft = 0;
    return;
  }
  // The record stream has run out: one more character, then the end of the document.
  pass.pendingBreak = true;
  pass.breakKind = JW_BREAK_END_OF_DOCUMENT;
  pos.runCharsLeft = kRunUntilTextEnds;
}

void RecordStep(const TextContext& c, Pass& pass) {
  ReadingState& s = c.reading;
  const HostOutput& out = c.output;
  ReadControlRecord(s);
  const ControlRecord& rec = s.controlRecord;
  StreamPosition& pos = s.position;
  pos.runCharsLeft = rec.param;
  switch (rec.type) {
    case kNoRecordLeft:
    case kRecordDataEnded:
      EndOfRecordBlock(c, pass);
      break;
    case kRecordLongRun:
      pos.runCharsLeft = rec.param == kLongRunMarker ? rec.value : 0;
      break;
    case kRecordBreakRequest:
    case kRecordBreakRequestAlt:
      pass.pendingBreak = true;
      break;
    case kRecordLineBreak:
      OutSpecial(out, JW_SPECIAL_LINE_BREAK);
      break;
    case kRecordOptionalHyphen:
      OutSpecial(out, JW_SPECIAL_OPTIONAL_HYPHEN);
      break;
    case kRecordPageBreak:
      OutSpecial(out, JW_SPECIAL_PAGE_BREAK);
      break;
    case kRecordNonBreakingSpace:
      OutSpecial(out, JW_SPECIAL_NONBREAKING_SPACE);
      break;
    case kRecordTab:
      OutSpecial(out, JW_SPECIAL_TAB);
      break;
    case kRecordBold:
      SwitchAttribute(c, kBold, rec.value == 1);
      break;
    case kRecordItalic:
      SwitchAttribute(c, kItalic, rec.value == 1);
      break;
    case kRecordUnderline:
      SwitchAttribute(c, kUnderline, rec.value == 1 || rec.value == 2);
      break;
    case kRecordStrikethrough:
      SwitchAttribute(c, kStrikethrough, rec.value == 1);
      break;
    case kRecordFont:
      pos.currentFontId = rec.value;
      OutFontById(out, rec.value);
      break;
    case kRecordCharHeight:
      pos.charHeight = static_cast<std::uint16_t>(rec.value / 5);
      if (pos.charHeight == 0) pos.charHeight = 24;
      OutCharHeight(out, pos.charHeight);
      break;
    case kRecordScript:
      SwitchScript(c, rec.value);
      break;
    case kRecordField:
      break;  // its run's text code 5 is the field
    default:
      if (rec.type & kParagraphFormatBit) {
        pos.formatNumber = rec.value;
        if (rec.value != s.format.number) {
          LoadParagraphFormat(s);
          pass.announce = true;
        }
      }
      break;
  }
}

// One byte of the current run. True when the pass ends here.
bool CharacterStep(const TextContext& c, Pass& pass) {
  ReadingState& s = c.reading;
  StreamPosition& pos = s.position;
  int b = ReaderGetByte(s.file, s.textReader);
  // The end of a text block is not a character: the step takes its byte from the next block,
  // so that where the blocks are cut never moves a break against the characters around it.
  // Every pass of the loop counts the block number up, and it saturates, so the loop ends.
  while (b < 0) {
    IncrementSaturating(pos.textBlockNumber);
    if (pos.textBlockNumber >= s.textStream.textBlockCount || SelectTextBlock(s, c.search) == -1) {
      pass.breakKind = JW_BREAK_END_OF_DOCUMENT;
      return true;
    }
    b = ReaderGetByte(s.file, s.textReader);
  }
  --pos.runCharsLeft;
  if (b >= kFirstPrintable) {
    OutChar(c.output, static_cast<std::uint16_t>(b));
    return false;
  }
  if (b == kParagraphEndCode) return true;
  if (b == kFieldTextCode && s.controlRecord.type == kRecordField) {
    switch (s.controlRecord.value) {
      case kFieldNonBreakingHyphen:
        OutSpecial(c.output, JW_SPECIAL_NONBREAKING_HYPHEN);
        break;
      case kFieldPageNumber:
        OutSpecial(c.output, JW_SPECIAL_PAGE_NUMBER_FIELD);
        break;
      case kFieldDate:
        OutSpecial(c.output, JW_SPECIAL_DATE_FIELD);
        break;
      default:
        break;
    }
  }
  return false;
}

// The common case of the character step, for as long as it lasts: printable bytes of the run
// that are already in the text window. Kept in locals, since the host's routine could otherwise
// be taken to change the instance under every call.
void EmitPrintableRun(const TextContext& c) {
  StreamPosition& pos = c.reading.position;
  BlockReader& r = c.reading.textReader;
  // Bytes that both the run and the window still hold.
  const std::uint32_t available = std::min<std::uint32_t>(
      pos.runCharsLeft, r.bytesLeft > 0 ? static_cast<std::uint32_t>(r.bytesLeft) : 0);
  const std::uint8_t* const cursor = r.cursor;
  std::uint32_t k = 0;
  // Eight bytes at a time while none of them is below the first printable code.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (k + 8 <= available) {
    std::uint64_t word;
    std::memcpy(&word, cursor + k, sizeof word);
    if (((word - kOnes * kFirstPrintable) & ~word & kHighBits) != 0) break;
    k += 8;
  }
  while (k < available && cursor[k] >= kFirstPrintable) ++k;
  if (k == 0) return;
  if (const SOOutCharFn out = Routine<SOOutCharFn>(c.output, kPosOutChar)) {
    const std::uint64_t u1 = c.output.user1;
    const std::uint64_t u2 = c.output.user2;
#pragma GCC unroll 4
    for (std::uint32_t i = 0; i < k; ++i) out(cursor[i], u1, u2);
  }
  r.cursor += k;
  r.bytesLeft = static_cast<std::int16_t>(r.bytesLeft - static_cast<std::int32_t>(k));
  pos.runCharsLeft -= k;
}

void ReportCharacterFormatting(const TextContext& c) {
  const StreamPosition& pos = c.reading.position;
  OutCharHeight(c.output, pos.charHeight);
  OutFontById(c.output, pos.currentFontId);
  for (const Attribute& a : kAttributesInOrder)
    if (pos.attributeBits & a.bit) ReportAttribute(c.output, a, true);
}

void ReportParagraphFormat(const TextContext& c) {
  const ParagraphFormat& f = c.reading.format;
  OutProperty(c.output, JW_PROPERTY_INDENTS, f.leftIndent, f.rightIndent, f.firstLineIndent);
  OutProperty(c.output, JW_PROPERTY_ALIGNMENT, f.alignment, 0, 0);
  OutParaSpacing(c.output, static_cast<std::int32_t>(f.lineSpacing) * 120,
                 static_cast<std::int32_t>(f.spacing1) * 60,
                 static_cast<std::int32_t>(f.spacing2) * 60);
  EmitTabStops(c.reading, c.output);
}

}  // namespace

void ReadPortion(const TextContext& c) {
  ReportCharacterFormatting(c);
  Pass pass;
  StreamPosition& pos = c.reading.position;
  for (;;) {
    pass.pendingBreak = false;
    if (pass.announce) {
      pass.announce = false;
      ReportParagraphFormat(c);
    }
    for (;;) {
      while (pos.runCharsLeft == 0) RecordStep(c, pass);
      // A pending break ends the pass after one character step, so only then byte by byte.
      if (!pass.pendingBreak) {
        EmitPrintableRun(c);
        if (pos.runCharsLeft == 0) continue;
      }
      if (CharacterStep(c, pass) || pass.pendingBreak) break;
    }
    if (OutBreak(c.output, pass.breakKind) == 1) return;
  }
}

}  // namespace jw
