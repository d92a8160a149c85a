// Documents and trace helpers shared by the text-conversion tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "docwriter/document.h"
#include "filter/storage/stream_position.h"
#include "tests/support/recording_host.h"

namespace jw::test {

using docwriter::Bytes;
using Lines = std::vector<std::string>;
using Records = std::vector<docwriter::ControlRecord>;

// The format the opening records name. A search for format 1 never succeeds (the open notes the
// positions of the formats after block 1), so docwriter keeps block 1 for a base format and
// numbers the formats added from 2 on.
inline constexpr std::uint16_t kBodyFormat = docwriter::kFirstFormatNumber;

// A document of `version` with the default format as format 2, no default tab stops and no
// fonts.
docwriter::Document BaseDocument(std::uint8_t version = 3);
// Adds a format that must get a number of its own (it must differ from those added before).
std::uint16_t AddFormat(docwriter::Document& doc, const docwriter::ParagraphFormat& format);

// The three records every record stream opens with; the third owns `param` characters.
Records Opening(std::uint16_t format = kBodyFormat, std::uint8_t param = 0);
Records WithOpening(const Records& body, std::uint16_t format = kBodyFormat);
Bytes TextBytes(std::string_view text);

// The serialized document of BaseDocument with raw streams: the opening records, then `body`.
Bytes RawDocument(const Records& body, std::string_view text, std::uint8_t version = 3);

// Opens, starts the section (both expected to succeed), forgets the section's lines and reads
// to the first break of kind 2. The lines of the reading.
Lines ReadBody(const Bytes& file, BreakPolicy policy = BreakPolicy::kContinueParagraphs);

// What every read call starts with for a document in the default format: height 24, font 0, no
// attributes, the default format's properties, no tab stops.
Lines ReadStart();
Lines DefaultFormatLines();
Lines Concat(std::initializer_list<Lines> parts);
Lines Repeat(const std::string& line, std::size_t count);
// The characters of the SOOutChar lines.
std::string CharsOf(const Lines& trace);
// The lines that begin with `prefix`.
Lines LinesStartingWith(const Lines& trace, std::string_view prefix);

template <typename T>
T PositionField(const Position& p, std::size_t offset) {
  T value;
  std::memcpy(&value, p.data() + offset, sizeof value);
  return value;
}
template <typename T>
void SetPositionField(Position& p, std::size_t offset, T value) {
  std::memcpy(p.data() + offset, &value, sizeof value);
}

}  // namespace jw::test
