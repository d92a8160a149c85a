// Whole documents for the host, tool and LibreOffice tests, written with the docwriter library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docwriter/byte_order.h"
#include "docwriter/document.h"
#include "docwriter/stream_tables.h"

namespace jw::test {

using docwriter::Bytes;

// Paragraphs of plain text in layout version `version`, the second word of the first one bold.
Bytes Letter(std::uint8_t version = 3,
             const std::vector<std::string>& paragraphs = {"Dear reader", "Second paragraph"});
// One paragraph with a date and a page-number field, the date in italics: "Dated <date>, page
// <page>".
Bytes DatedLetter();
// Letter() on the page `page` describes, with the fonts Times and Courier.
Bytes OnPage(const docwriter::PageGeometry& page, std::uint8_t version = 3);

// The header table block has a wrong magic: the block structure cannot be read.
Bytes DamagedStructure(std::uint8_t version = 3);
// The text stream's first block is missing: the document opens but its text cannot be read.
Bytes DamagedText(std::uint8_t version = 3);
// A valid document whose one paragraph decodes to `characters` copies of 'A' from a handful of
// encoded bytes (EE <count> 41): a run-length bomb when the count is in the billions.
Bytes RunLengthBomb(std::uint32_t characters = 0x7FFF0000u);
// Every alignment, attribute and tab type, fields, spaces and the specials.
Bytes FormattingDocument();
// Many paragraphs in a few formats that come back again and again.
Bytes RepeatingDocument();
// Twelve paragraphs in small blocks, text and record blocks interleaved (15 text blocks, the text
// stream's blocks 2 to 16 among them), so that damage takes some blocks and spares others.
docwriter::Document ManyBlockDocument(std::uint8_t version = 3);
// ManyBlockDocument with its third text block lost: its reading ends early, and the salvage
// recovers the other fourteen.
Bytes DocumentWithALostBlock(std::uint8_t version = 3);

}  // namespace jw::test
