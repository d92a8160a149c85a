// Lines typed as the rows of a table, as price lists are typed: consecutive lines that each hold a
// tab and share one set of tab stops (paragraphs, or the lines of a paragraph between its line
// breaks), one cell between tabs. The renderers that make tables of them (Markdown, pandoc's JSON)
// hold each line back as its events while it may be a row, and the rows here until the table ends;
// then they write them as a table, or as the lines they were when they are no table.
//
// The rows are a table when there are two or more and, once the leading columns empty in every row
// are left out (tabs that indent each line of an address block), two or more columns remain. The
// first row is the header; each column after the first is aligned as the tab stop before it (right
// and decimal stops to the right, centred ones centred); rows with fewer cells are padded with
// empty ones. No table goes on past a page break, and a table is ended and another begun past
// kMostRows rows or kMostTableEvents events, so a document of endless rows holds no more than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/event_sink.h"

namespace jw::convert {

// One event of a line held back.
struct HeldEvent {
  enum Kind : std::uint8_t { kCharacter, kSpecial, kAttribute, kText } kind;
  char32_t value;          // the character, the special's code, the attribute's, or (kText) where
                           // text already spelled by the renderer begins in its own buffer
  bool on;                 // for an attribute
  std::uint32_t size = 0;  // the bytes of a kText
};
using HeldEvents = std::span<const HeldEvent>;

// What ended a line: what is written after it when it is written as text.
enum class LineEnd : std::uint8_t { kLineBreak, kParagraph, kPageBreak, kDocument };

enum class ColumnAlignment : std::uint8_t { kLeft, kRight, kCentre };

class TabRows {
 public:
  // A line held longer than this many events is no row: it is written as it comes.
  static constexpr std::size_t kLongestRow = 512;
  static constexpr std::size_t kMostRows = 1000;
  static constexpr std::size_t kMostTableEvents = 64 * 1024;

  struct Row {
    HeldEvents events;
    std::size_t tabs;
    LineEnd ending;
  };
  struct Shape {
    std::size_t columns = 0;  // cells of the longest row
    std::size_t skipped = 0;  // leading columns empty in every row, left out
    bool table = false;       // the rows make a table
  };

  bool empty() const { return rows_.empty(); }
  std::size_t size() const { return rows_.size(); }
  Row row(std::size_t index) const;

  // Whether a line of `events` events under these stops goes on the rows held. When it does not,
  // the renderer ends the rows held (writes them) before it adds the line.
  bool Continues(std::span<const host::TabStop> stops, std::size_t events) const;
  // A line holding `tabs` tabs; the stops are those of the first row.
  void Add(HeldEvents events, std::size_t tabs, LineEnd ending,
           std::span<const host::TabStop> stops);
  // The rows end with a row that ends so.
  static bool EndsAfter(LineEnd ending) {
    return ending == LineEnd::kPageBreak || ending == LineEnd::kDocument;
  }
  Shape Measure() const;
  // Of the table's column `column` (counted with the skipped ones).
  ColumnAlignment AlignmentOf(std::size_t column) const;
  void Clear();

 private:
  struct Bounds {
    std::size_t end;  // in `events_`, where the next row's begin
    std::size_t tabs;
    LineEnd ending;
  };
  // The cells at the start of the row that show nothing: only whitespace and attributes, which
  // open nothing in an empty cell.
  static std::size_t LeadingEmptyCells(HeldEvents row);

  std::vector<HeldEvent> events_;  // the rows' events, one row after another
  std::vector<Bounds> rows_;
  std::vector<host::TabStop> stops_;
};

}  // namespace jw::convert
