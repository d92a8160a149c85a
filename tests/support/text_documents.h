// Documents for the text-conversion tests: a base document with a known body format, and raw
// record and text streams behind the opening records every record stream starts with.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "docwriter/document.h"

namespace jw::test {

using docwriter::Bytes;
using Records = std::vector<docwriter::ControlRecord>;

// The format the opening records name. A search for format 1 never succeeds (the open notes the
// positions of the formats after block 1), so docwriter keeps block 1 for a base format and
// numbers the formats added from 2 on.
inline constexpr std::uint16_t kBodyFormat = docwriter::kFirstFormatNumber;

// A document of `version` with the default format as format 2, no default tab stops and no
// fonts.
docwriter::Document BaseDocument(std::uint8_t version = 3);
// Adds a format that must get a number of its own (it must differ from those added before).
// Throws std::logic_error when the document already has it, so the test that asked fails.
std::uint16_t AddFormat(docwriter::Document& doc, const docwriter::ParagraphFormat& format);

// The three records every record stream opens with; the third owns `param` characters.
Records Opening(std::uint16_t format = kBodyFormat, std::uint8_t param = 0);
Records WithOpening(const Records& body, std::uint16_t format = kBodyFormat);
Bytes TextBytes(std::string_view text);

// The serialized document of BaseDocument with raw streams: the opening records, then `body`.
Bytes RawDocument(const Records& body, std::string_view text, std::uint8_t version = 3);

}  // namespace jw::test
