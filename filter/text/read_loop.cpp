// Delivering the content: control records and the characters of their runs, in passes that end
// with a break the host answers.
#include <jwfilter/host_abi.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "filter/interface/export.h"
#include "filter/interface/output_calls.h"
#include "filter/storage/block_io.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

constexpr std::uint8_t kLongRunMarker = 0xAA;
constexpr std::uint16_t kFieldRecordType = 48;
constexpr int kFieldTextCode = 5;
constexpr int kParagraphEndCode = 13;
constexpr int kFirstPrintable = 32;
constexpr std::uint32_t kRunUntilTextEnds = 0xFFFFFFFFu;

// Lives for one VwStreamRead call.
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

struct AttributeSwitch {
  std::uint8_t bit;
  std::int32_t code;
};
constexpr std::uint8_t kSuperscriptBit = 0x10;
constexpr std::uint8_t kSubscriptBit = 0x20;

// In the order in which a read call reports the attributes in force.
constexpr AttributeSwitch kAttributesInOrder[] = {
    {0x01, JW_ATTRIBUTE_BOLD},
    {0x02, JW_ATTRIBUTE_ITALIC},
    {0x04, JW_ATTRIBUTE_UNDERLINE},
    {0x08, JW_ATTRIBUTE_STRIKETHROUGH},
    {kSuperscriptBit, JW_ATTRIBUTE_SUPERSCRIPT},
    {kSubscriptBit, JW_ATTRIBUTE_SUBSCRIPT},
};

void ReportAttribute(FilterInstance& in, std::int32_t code, bool on) {
  OutProperty(in, JW_PROPERTY_ATTRIBUTE, code, on ? 1 : 0, 0);
}

// Types 34, 35, 36 and 39: a switching-on value flips the bit, any other value clears it; the
// change is reported either way.
void SwitchAttribute(FilterInstance& in, const AttributeSwitch& a, bool switchesOn) {
  std::uint8_t& bits = in.position.attributeBits;
  if (switchesOn) {
    bits = static_cast<std::uint8_t>(bits ^ a.bit);
    ReportAttribute(in, a.code, true);
  } else {
    bits = static_cast<std::uint8_t>(bits & ~a.bit);
    ReportAttribute(in, a.code, false);
  }
}

void ClearIfSet(FilterInstance& in, std::uint8_t bit, std::int32_t code) {
  std::uint8_t& bits = in.position.attributeBits;
  if (bits & bit) {
    bits = static_cast<std::uint8_t>(bits & ~bit);
    ReportAttribute(in, code, false);
  }
}

// Type 41: superscript and subscript, of which at most one is on.
void SwitchScript(FilterInstance& in, std::uint16_t value) {
  std::uint8_t& bits = in.position.attributeBits;
  if (value == 1) {
    ClearIfSet(in, kSubscriptBit, JW_ATTRIBUTE_SUBSCRIPT);
    bits = static_cast<std::uint8_t>(bits ^ kSuperscriptBit);
    ReportAttribute(in, JW_ATTRIBUTE_SUPERSCRIPT, true);
  } else if (value == 2 || value == 0xFFFF) {
    ClearIfSet(in, kSuperscriptBit, JW_ATTRIBUTE_SUPERSCRIPT);
    bits = static_cast<std::uint8_t>(bits ^ kSubscriptBit);
    ReportAttribute(in, JW_ATTRIBUTE_SUBSCRIPT, true);
  } else {
    ClearIfSet(in, kSuperscriptBit, JW_ATTRIBUTE_SUPERSCRIPT);
    ClearIfSet(in, kSubscriptBit, JW_ATTRIBUTE_SUBSCRIPT);
  }
}

void EndOfRecordBlock(FilterInstance& in, Pass& pass) {
  StreamPosition& pos = in.position;
  IncrementSaturating(pos.recordBlockNumber);
  if (pos.recordBlockNumber < in.textStream.recordBlockCount && SelectRecordBlock(in) != -1) {
    pos.runCharsLeft = 0;
    return;
  }
  // The record stream has run out: one more character, then the end of the document.
  pass.pendingBreak = true;
  pass.breakKind = JW_BREAK_END_OF_DOCUMENT;
  pos.runCharsLeft = kRunUntilTextEnds;
}

void RecordStep(FilterInstance& in, Pass& pass) {
  ReadControlRecord(in);
  const ControlRecord& rec = in.controlRecord;
  StreamPosition& pos = in.position;
  pos.runCharsLeft = rec.param;
  switch (rec.type) {
    case kNoRecordLeft:
    case kRecordDataEnded:
      EndOfRecordBlock(in, pass);
      break;
    case 0:
      pos.runCharsLeft = rec.param == kLongRunMarker ? rec.value : 0;
      break;
    case 14:
    case 15:
      pass.pendingBreak = true;
      break;
    case 16:
      OutSpecial(in, JW_SPECIAL_LINE_BREAK);
      break;
    case 22:
      OutSpecial(in, JW_SPECIAL_OPTIONAL_HYPHEN);
      break;
    case 23:
      OutSpecial(in, JW_SPECIAL_PAGE_BREAK);
      break;
    case 26:
      OutSpecial(in, JW_SPECIAL_NONBREAKING_SPACE);
      break;
    case 42:
      OutSpecial(in, JW_SPECIAL_TAB);
      break;
    case 34:
      SwitchAttribute(in, kAttributesInOrder[0], rec.value == 1);
      break;
    case 35:
      SwitchAttribute(in, kAttributesInOrder[1], rec.value == 1);
      break;
    case 36:
      SwitchAttribute(in, kAttributesInOrder[2], rec.value == 1 || rec.value == 2);
      break;
    case 39:
      SwitchAttribute(in, kAttributesInOrder[3], rec.value == 1);
      break;
    case 37:
      pos.currentFontId = rec.value;
      OutFontById(in, rec.value);
      break;
    case 38:
      pos.charHeight = static_cast<std::uint16_t>(rec.value / 5);
      if (pos.charHeight == 0) pos.charHeight = 24;
      OutCharHeight(in, pos.charHeight);
      break;
    case 41:
      SwitchScript(in, rec.value);
      break;
    case kFieldRecordType:
      break;  // its run's text code 5 is the field
    default:
      if (rec.type & 0x40) {
        pos.formatNumber = rec.value;
        if (rec.value != in.format.number) {
          LoadParagraphFormat(in);
          pass.announce = true;
        }
      }
      break;
  }
}

// One byte of the current run. True when the pass ends here.
bool CharacterStep(FilterInstance& in, Pass& pass) {
  StreamPosition& pos = in.position;
  int b = ReaderGetByte(in, in.textReader);
  // The end of a text block is not a character: the step takes its byte from the next block,
  // so that where the blocks are cut never moves a break against the characters around it.
  // Every pass of the loop counts the block number up, and it saturates, so the loop ends.
  while (b < 0) {
    IncrementSaturating(pos.textBlockNumber);
    if (pos.textBlockNumber >= in.textStream.textBlockCount || SelectTextBlock(in) == -1) {
      pass.breakKind = JW_BREAK_END_OF_DOCUMENT;
      return true;
    }
    b = ReaderGetByte(in, in.textReader);
  }
  --pos.runCharsLeft;
  if (b >= kFirstPrintable) {
    OutChar(in, static_cast<std::uint16_t>(b));
    return false;
  }
  if (b == kParagraphEndCode) return true;
  if (b == kFieldTextCode && in.controlRecord.type == kFieldRecordType) {
    switch (in.controlRecord.value) {
      case 2:
        OutSpecial(in, JW_SPECIAL_NONBREAKING_HYPHEN);
        break;
      case 4:
        OutSpecial(in, JW_SPECIAL_PAGE_NUMBER_FIELD);
        break;
      case 7:
        OutSpecial(in, JW_SPECIAL_DATE_FIELD);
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
void EmitPrintableRun(FilterInstance& in) {
  BlockReader& r = in.textReader;
  // Bytes that both the run and the window still hold.
  const std::uint32_t available = std::min<std::uint32_t>(
      in.position.runCharsLeft, r.bytesLeft > 0 ? static_cast<std::uint32_t>(r.bytesLeft) : 0);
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
  if (const SOOutCharFn out = Routine<SOOutCharFn>(in, kPosOutChar)) {
    const std::uint64_t u1 = in.user1;
    const std::uint64_t u2 = in.user2;
#pragma GCC unroll 4
    for (std::uint32_t i = 0; i < k; ++i) out(cursor[i], u1, u2);
  }
  r.cursor += k;
  r.bytesLeft = static_cast<std::int16_t>(r.bytesLeft - static_cast<std::int32_t>(k));
  in.position.runCharsLeft -= k;
}

void ReportCharacterFormatting(FilterInstance& in) {
  OutCharHeight(in, in.position.charHeight);
  OutFontById(in, in.position.currentFontId);
  for (const AttributeSwitch& a : kAttributesInOrder)
    if (in.position.attributeBits & a.bit) ReportAttribute(in, a.code, true);
}

void ReportParagraphFormat(FilterInstance& in) {
  const ParagraphFormat& f = in.format;
  OutProperty(in, JW_PROPERTY_INDENTS, f.leftIndent, f.rightIndent, f.firstLineIndent);
  OutProperty(in, JW_PROPERTY_ALIGNMENT, f.alignment, 0, 0);
  OutParaSpacing(in, static_cast<std::int32_t>(f.lineSpacing) * 120,
                 static_cast<std::int32_t>(f.spacing1) * 60,
                 static_cast<std::int32_t>(f.spacing2) * 60);
  EmitTabStops(in);
}

}  // namespace
}  // namespace jw

JW_EXPORT int32_t VwStreamRead(void* stream, void* instance) {
  using namespace jw;
  FilterInstance& in = Instance(instance);
  in.hostStream = stream;
  ReportCharacterFormatting(in);
  Pass pass;
  for (;;) {
    pass.pendingBreak = false;
    if (pass.announce) {
      pass.announce = false;
      ReportParagraphFormat(in);
    }
    for (;;) {
      while (in.position.runCharsLeft == 0) RecordStep(in, pass);
      // A pending break ends the pass after one character step, so only then byte by byte.
      if (!pass.pendingBreak) {
        EmitPrintableRun(in);
        if (in.position.runCharsLeft == 0) continue;
      }
      if (CharacterStep(in, pass) || pass.pendingBreak) break;
    }
    if (OutBreak(in, pass.breakKind) == 1) return 0;
  }
}
