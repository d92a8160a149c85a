// Builds a document's text as the two streams the reader consumes in step: the character stream
// and the control records that own its runs.
//
// Calls append in reading order. Records are placed where they are called; the run lengths they
// own are filled in by Layout(), which also writes the three records every record stream opens
// with and splits runs that do not fit a record's one-byte length into long-run records.
//
// EndText() marks the end of the text. Real files go on past it in both streams: records the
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
  Content& Paragraph(uint16_t format);
  // Ends the open paragraph with text code 13. Layout() ends the last one by itself.
  Content& EndParagraph();

  Content& Text(std::string_view chars);
  // Bytes as given, including codes the reader drops or treats specially.
  Content& RawText(std::span<const uint8_t> bytes);

  Content& Bold(bool on) { return Attribute(record_type::kBold, on); }
  Content& Italic(bool on) { return Attribute(record_type::kItalic, on); }
  Content& Underline(bool on) { return Attribute(record_type::kUnderline, on); }
  Content& StrikeThrough(bool on) { return Attribute(record_type::kStrikeThrough, on); }
  Content& Superscript(bool on) {
    return Record(record_type::kScript, on ? kSuperscript : kScriptOff);
  }
  Content& Subscript(bool on) { return Record(record_type::kScript, on ? kSubscript : kScriptOff); }
  Content& Font(uint16_t fontId) { return Record(record_type::kFont, fontId); }
  Content& Height(uint16_t halfPoints);

  Content& Tab() { return Record(record_type::kTab, 0); }
  Content& LineBreak() { return Record(record_type::kLineBreak, 0); }
  Content& PageBreak() { return Record(record_type::kPageBreak, 0); }
  Content& NonBreakingSpace() { return Record(record_type::kNonBreakingSpace, 0); }
  Content& OptionalHyphen() { return Record(record_type::kOptionalHyphen, 0); }
  Content& InsertField(Field kind);

  // A paragraph format record at this point. The reader announces the new format after the next
  // paragraph break, so Paragraph() places its own change before the end of the previous one.
  Content& FormatChange(uint16_t format) { return Record(record_type::kParagraphFormat, format); }
  // Any record; it owns the text that follows it, up to the next record.
  Content& Record(uint8_t type, uint16_t value);

  // Ends the open paragraph, if any, and the text. From here on records own no text: they follow
  // the last character with empty runs, unless RunPastEnd() gives them one; and text is owned by
  // no record, so the reader stops in front of it. A new paragraph cannot follow.
  Content& EndText();
  // After EndText(): a record owning `count` characters more than the text has, so that the
  // character stream runs out while it is read.
  Content& RunPastEnd(uint16_t count);

  TextStreams Layout() const;

 private:
  struct Piece {
    std::optional<ControlRecord> record;  // else text
    Bytes text;
  };

  void RequireText() const;

  Content& Attribute(uint8_t type, bool on) {
    return Record(type, on ? kAttributeOn : kAttributeOff);
  }

  std::vector<Piece> pieces_;
  uint16_t firstFormat_ = 1;
  uint16_t currentFormat_ = 1;
  bool started_ = false;
  bool open_ = false;
  std::optional<size_t> lastEnd_;  // piece holding the 13 that ended the previous paragraph
  std::optional<size_t> textEnd_;  // first piece after EndText()
};

}  // namespace jw::docwriter
