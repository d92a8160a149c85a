// Builds a document's text as the two streams the reader consumes in step: the character stream
// and the control records that own its runs.
//
// Calls append in reading order. Records are placed where they are called; the run lengths they
// own are filled in by layout(), which also writes the three records every record stream opens
// with and splits runs that do not fit a record's one-byte length into long-run records.
//
// endText() marks the end of the text. Real files go on past it in both streams: records the
// reader still acts on after the last character, and characters that no record owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "docwriter/byte_order.h"
#include "docwriter/control_record.h"

namespace jw::docwriter {

struct TextStreams {
  std::vector<ControlRecord> records;
  Bytes text;
  // The last this many records follow the record of the last character.
  size_t trailingRecords = 0;
};

class Content {
 public:
  // Ends the open paragraph, if any, and starts one in paragraph format `format`.
  Content& paragraph(uint16_t format);
  // Ends the open paragraph with text code 13. layout() ends the last one by itself.
  Content& endParagraph();

  Content& text(std::string_view chars);
  // Bytes as given, including codes the reader drops or treats specially.
  Content& rawText(std::span<const uint8_t> bytes);

  Content& bold(bool on) { return attribute(record_type::kBold, on); }
  Content& italic(bool on) { return attribute(record_type::kItalic, on); }
  Content& underline(bool on) { return attribute(record_type::kUnderline, on); }
  Content& strikeThrough(bool on) { return attribute(record_type::kStrikeThrough, on); }
  Content& superscript(bool on) {
    return record(record_type::kScript, on ? kSuperscript : kScriptOff);
  }
  Content& subscript(bool on) { return record(record_type::kScript, on ? kSubscript : kScriptOff); }
  Content& font(uint16_t fontId) { return record(record_type::kFont, fontId); }
  Content& height(uint16_t halfPoints);

  Content& tab() { return record(record_type::kTab, 0); }
  Content& lineBreak() { return record(record_type::kLineBreak, 0); }
  Content& pageBreak() { return record(record_type::kPageBreak, 0); }
  Content& nonBreakingSpace() { return record(record_type::kNonBreakingSpace, 0); }
  Content& optionalHyphen() { return record(record_type::kOptionalHyphen, 0); }
  Content& field(Field kind);

  // A paragraph format record at this point. The reader announces the new format after the next
  // paragraph break, so paragraph() places its own change before the end of the previous one.
  Content& formatChange(uint16_t format) { return record(record_type::kParagraphFormat, format); }
  // Any record; it owns the text that follows it, up to the next record.
  Content& record(uint8_t type, uint16_t value);

  // Ends the open paragraph, if any, and the text. From here on records own no text: they follow
  // the last character with empty runs, unless runPastEnd() gives them one; and text is owned by
  // no record, so the reader stops in front of it. A new paragraph cannot follow.
  Content& endText();
  // After endText(): a record owning `count` characters more than the text has, so that the
  // character stream runs out while it is read.
  Content& runPastEnd(uint16_t count);

  TextStreams layout() const;

 private:
  struct Piece {
    std::optional<ControlRecord> record;  // else text
    Bytes text;
  };

  void requireText() const;

  Content& attribute(uint8_t type, bool on) {
    return record(type, on ? kAttributeOn : kAttributeOff);
  }

  std::vector<Piece> pieces_;
  uint16_t firstFormat_ = 1;
  uint16_t currentFormat_ = 1;
  bool started_ = false;
  bool open_ = false;
  std::optional<size_t> lastEnd_;  // piece holding the 13 that ended the previous paragraph
  std::optional<size_t> textEnd_;  // first piece after endText()
};

}  // namespace jw::docwriter
