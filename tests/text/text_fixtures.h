// Readings and trace helpers shared by the text-conversion tests; their documents come from the
// test support library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "filter/storage/stream_position.h"
#include "tests/support/recording_host.h"
#include "tests/support/text_documents.h"

namespace jw::test {

using Lines = std::vector<std::string>;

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
