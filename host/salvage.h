// Salvage: the text a damaged document still holds, found by scanning the file for block headers
// instead of following its chain, for a document whose open or section start fails or whose
// reading ends early.
//
// The blocks are grouped by stream. The text stream is the one the document header or the header
// table names, else the one with the most blocks. Its text blocks are the ones its text header's
// index table lists, in that order, when the text header survives; otherwise every block but the
// text header, in block-number order, told from record blocks by their content (text is mostly
// printable, records are 4-byte units whose run lengths and values are small), and the report
// says the order was inferred. Text code 13 ends a paragraph; every printable byte is one
// character, exactly as stored: nothing is added, and a block that breaks off gives what it
// decoded before the break. The font table comes from its block when that survives. Formatting
// from record blocks is not read here (that would be a second reader of the filter's records):
// the salvaged text comes as plain paragraphs. A document the filter read formatted up to the
// damage is salvaged as a continuation of that reading instead (SalvageResume).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "host/document_probe.h"
#include "host/event_sink.h"
#include "host/host_stream.h"

namespace jw::host {

struct SalvageLimits {
  // Decoded bytes of all blocks together; a document that expands beyond it is stopped.
  std::uint64_t maxDecodedBytes = std::numeric_limits<std::uint64_t>::max();
  // Polled between windows; true stops the salvage.
  std::function<bool()> stopRequested;
};

// Where the filter's own reading of the document stopped, when its events so far went to the sink
// already: the salvage then sends no section start and no font table, takes up the text in its
// text blocks' order after the characters that reading delivered, and sends what follows plain.
struct SalvageResume {
  std::uint64_t characters = 0;  // printable text bytes the reading delivered (each one event)
  bool paragraphEnded = false;   // the reading's last text was a paragraph end
  std::vector<Attribute> attributesOn;  // switched off where the plain text starts
  int recordBlocksRead = 0;             // record blocks the reading took formatting from
};

struct SalvageReport {
  int textBlocks = 0;          // text blocks the salvage took the text from
  int textBlocksExpected = 0;  // text blocks the text header lists; 0 when it is lost
  int blocksUsed = 0;          // blocks the text, the font table or the text order came from
  int blocksSkipped = 0;       // blocks found that gave nothing: other streams, records, doubles
  int brokenBlocks = 0;        // text blocks whose data broke off before their end
  // Text blocks whose decoded data holds a long run of zero bytes, which text never has: a
  // zeroed sector inside the encoded data still decodes, to zeros in place of its text.
  int zeroedBlocks = 0;
  bool orderInferred = false;    // no text header: text blocks told apart by their content
  bool fontTable = false;        // the font table was recovered
  bool stopped = false;          // a limit stopped the salvage
  std::uint64_t characters = 0;  // Character events sent
  // Resumed: the text block (counted from 1 in text order) in which the formatted reading
  // stopped; 0 when the whole document was salvaged plain, or no text block holds that point.
  int formattedTextBlocks = 0;
};

// Scans the stream and sends the salvaged document to `sink` in the order of event_sink.h, or,
// with `resume`, the rest of it after the filter's reading. The report's textBlocks is 0 when no
// text was found; nothing but SectionStart (not when resumed) and the end of the document has then
// been sent.
SalvageReport Salvage(HostStreamBase& stream, EventSink& sink, const SalvageLimits& limits,
                      const SalvageResume* resume = nullptr);
// The same, through a document already opened.
SalvageReport Salvage(DocumentProbe& probe, EventSink& sink, const SalvageLimits& limits,
                      const SalvageResume* resume = nullptr);

}  // namespace jw::host
