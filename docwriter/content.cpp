/*
 * Collects text and control records as one list of pieces in reading order, which Layout()
 * separates into a character stream and a record stream with matching run lengths. The paragraph
 * state kept between calls decides where a format change goes and whether a paragraph end must be
 * added. EndText() fixes a boundary in the list: Layout() computes run lengths for the pieces
 * before it and passes on those after it as they are.
 */
#include "docwriter/content.h"

#include <algorithm>
#include <stdexcept>

namespace jw::docwriter {

void Content::RequireText() const {
  if (textEnd_) throw std::logic_error("a paragraph cannot follow the end of the text");
}

Content& Content::Paragraph(uint16_t format) {
  RequireText();
  if (open_) EndParagraph();
  if (!started_) {
    // The first format needs no piece: Layout() writes it into the third opening record.
    firstFormat_ = format;
  } else if (format != currentFormat_ && lastEnd_) {
    // Read before the 13, the change is announced at the start of the new paragraph.
    Piece change{ControlRecord{record_type::kParagraphFormat, 0, format}, {}};
    // Changing from format 1 to 2 after "A" turns the pieces "A", 13 into "A", change, 13, so the
    // change record owns the 13. This shifts the piece that lastEnd_ names, which is reset below.
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(*lastEnd_), change);
  } else if (format != currentFormat_) {
    FormatChange(format);
  }
  started_ = true;
  open_ = true;
  currentFormat_ = format;
  lastEnd_.reset();
  return *this;
}

Content& Content::EndParagraph() {
  RequireText();
  const uint8_t end = kParagraphEnd;
  RawText(std::span(&end, 1));
  lastEnd_ = pieces_.size() - 1;
  // Cleared after RawText(), which opens a paragraph itself when nothing has been started.
  open_ = false;
  return *this;
}

Content& Content::Text(std::string_view chars) {
  Bytes bytes(chars.begin(), chars.end());
  return RawText(bytes);
}

Content& Content::RawText(std::span<const uint8_t> bytes) {
  // Text without a Paragraph() call opens one in the default format. Bytes after the end of the
  // text must not, or Layout() would add a paragraph end for them.
  if (!started_ && !textEnd_) {
    started_ = true;
    open_ = true;
  }
  pieces_.push_back(Piece{std::nullopt, Bytes(bytes.begin(), bytes.end())});
  return *this;
}

Content& Content::Height(uint16_t halfPoints) {
  // Twelve points are 24 half-points and give 120; heights up to 13107 half-points fit the 16-bit
  // value.
  return Record(record_type::kHeight, static_cast<uint16_t>(halfPoints * kHeightValueScale));
}

Content& Content::InsertField(Field kind) {
  // The record goes first so that it owns the field code appended after it.
  Record(record_type::kField, static_cast<uint16_t>(kind));
  const uint8_t code = kFieldCode;
  return RawText(std::span(&code, 1));
}

Content& Content::Record(uint8_t type, uint16_t value) {
  pieces_.push_back(Piece{ControlRecord{type, 0, value}, {}});
  return *this;
}

Content& Content::EndText() {
  // A second call must not move the boundary past pieces that were added after the first.
  if (textEnd_) return *this;
  if (open_) EndParagraph();
  // Taken after EndParagraph(), so the last 13 still counts as text.
  textEnd_ = pieces_.size();
  started_ = true;
  return *this;
}

Content& Content::RunPastEnd(uint16_t count) {
  if (!textEnd_) throw std::logic_error("a run past the end follows the end of the text");
  pieces_.push_back(Piece{ControlRecord{record_type::kLongRun, kLongRunMarker, count}, {}});
  return *this;
}

TextStreams Content::Layout() const {
  // A record with the length of its run, kept in 32 bits until it is split to fit the record's
  // fields.
  struct Owner {
    ControlRecord record;
    uint32_t runLength = 0;
  };
  std::vector<Owner> owners = {
      {{record_type::kLongRun, kLongRunMarker, 0}, 0},
      {{record_type::kStreamMarker, 0, 0}, 0},
      {{record_type::kParagraphFormat, 0, firstFormat_}, 0},
  };
  TextStreams streams;
  const size_t textEnd = textEnd_.value_or(pieces_.size());
  for (size_t i = 0; i < textEnd; ++i) {
    const Piece& piece = pieces_[i];
    if (piece.record) {
      owners.push_back({*piece.record, 0});
    } else {
      // Text belongs to the latest record; before any explicit one, that is the opening paragraph
      // format.
      owners.back().runLength += static_cast<uint32_t>(piece.text.size());
      streams.text.insert(streams.text.end(), piece.text.begin(), piece.text.end());
    }
  }
  // The missing paragraph end goes into the result alone, so the content can be extended and laid
  // out again.
  if (open_) {
    owners.back().runLength += 1;
    streams.text.push_back(kParagraphEnd);
  }

  for (size_t i = 0; i < owners.size(); ++i) {
    ControlRecord record = owners[i].record;
    uint32_t left = owners[i].runLength;
    if (i < 2) {  // the two fixed opening records own no text
      streams.records.push_back(record);
      continue;
    }
    if (left <= kMaxShortRun) {
      record.param = static_cast<uint8_t>(left);
      streams.records.push_back(record);
      continue;
    }
    // Too long for the one-byte length: the record owns nothing and long runs carry the text.
    streams.records.push_back(record);
    // A run of 70000 becomes the record with param 0, then long runs of 65535 and 4465.
    while (left > 0) {
      uint32_t piece = std::min<uint32_t>(left, kMaxLongRun);
      streams.records.push_back(
          {record_type::kLongRun, kLongRunMarker, static_cast<uint16_t>(piece)});
      left -= piece;
    }
  }

  // Past the end the records keep the runs they were given, and the text is nobody's.
  bool ownsCharacters = false;
  Bytes unowned;
  for (size_t i = textEnd; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    if (piece.record) {
      streams.records.push_back(*piece.record);
      ++streams.trailingRecords;
      ownsCharacters = ownsCharacters || OwnedLength(*piece.record) > 0;
    } else {
      unowned.insert(unowned.end(), piece.text.begin(), piece.text.end());
    }
  }
  // Record() writes param 0, so a RunPastEnd() with a count above zero is what clashes with text
  // here.
  if (ownsCharacters && !unowned.empty())
    throw std::invalid_argument(
        "a run past the end of the text would own the text after it, which no record is to own");
  streams.text.insert(streams.text.end(), unowned.begin(), unowned.end());
  return streams;
}

}  // namespace jw::docwriter
