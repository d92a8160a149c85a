// Opening a document: the header checks, where the chain starts for each layout version, the
// header table and the table of paragraph-format positions. Every case runs over a plain memory
// stream and over a stream that delivers one byte per Read, and must come out the same.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "docwriter/document.h"
#include "docwriter/document_header.h"
#include "docwriter/stream_tables.h"
#include "storage_support.h"
#include "tests/support/recording_stream.h"

namespace jw::storage_test {
namespace {

using docwriter::Block;
using docwriter::BlockChain;
using docwriter::DocumentHeader;
using test::RecordingStream;
using test::StreamCall;
using test::StreamFaults;

// The four ids differ from one another, so a header table field filled from the wrong place shows
// up as a wrong id in ExpectGeometry or ExpectFontFields.
constexpr std::uint32_t kHeaderStream = 0x10;
constexpr std::uint32_t kFontStream = 0x11;
constexpr std::uint32_t kFormatStream = 0x12;
constexpr std::uint32_t kTextStream = 0x13;

// ---- Documents --------------------------------------------------------------------------------

struct Doc {
  // Header bytes followed directly by the serialized chain. Cases patch or cut these bytes after
  // laying them, while `positions` keeps the offsets of the uncut layout.
  Bytes file;
  std::vector<std::uint32_t> positions;  // header position of each chain block
  // Signed, because the fields it is compared with are std::int32_t. An index past the chain
  // throws through vector::at instead of reading a stray value.
  std::int32_t at(std::size_t i) const { return static_cast<std::int32_t>(positions.at(i)); }
};

// Encodes the header first and hands its size to Serialize as the base, so the positions that come
// back are offsets in the whole file. The size has to be taken before the chain bytes are
// appended, or every position would be off.
Doc Lay(const DocumentHeader& header, const BlockChain& chain) {
  Doc d;
  d.file = docwriter::EncodeDocumentHeader(header);
  const docwriter::ChainLayout layout = chain.Serialize(static_cast<std::uint32_t>(d.file.size()));
  d.file.insert(d.file.end(), layout.bytes.begin(), layout.bytes.end());
  d.positions = layout.positions;
  return d;
}

Doc Lay(const docwriter::Document& document) {
  const docwriter::BuiltDocument built = document.Build();
  return Lay(built.header, built.chain);
}

// Gives a header whose fields the expectations know: font count 3 and initial font 7. Version 0
// gets font stream 0, since that layout has no font fields. The flag, the length and the junk
// shape the extra area and the gap before the first block.
DocumentHeader Header(std::uint8_t version, std::uint16_t extraFlag = 0, std::int16_t length = 0,
                      Bytes junk = {}) {
  DocumentHeader h;
  h.version = version;
  h.headerStreamId = kHeaderStream;
  h.fontStreamId = version == 0 ? 0 : kFontStream;
  h.fontCount = 3;
  h.initialFontId = 7;
  h.extraAreaFlag = extraFlag;
  h.extraLength = length;
  h.junkBeforeChain = std::move(junk);
  return h;
}

docwriter::PageGeometry Page() {
  docwriter::PageGeometry page;
  page.pageWidth = 12000;
  page.defaultTabInterval = 600;
  page.leftMargin = 1000;
  page.rightMargin = 1500;
  return page;
}

// Block 1 of the header stream. It carries the ids of the format and text streams, so an open has
// to find this block before it can recognise a format block.
Block HeaderTable(docwriter::PageGeometry page = Page()) {
  return docwriter::DataBlock(kHeaderStream, 1,
                              docwriter::EncodeHeaderTable(page, kFormatStream, kTextStream));
}
// Ten equal bytes, the low byte of `n`. The block index keeps the full 16 bits, so Format(0xFFFF)
// has index 0xFFFF and a payload of FF bytes. The case with the 70000-byte distance relies on this
// payload being packed as a single run.
Block Format(std::uint16_t n) {
  return docwriter::DataBlock(kFormatStream, n, Bytes(10, static_cast<std::uint8_t>(n)));
}
Block Text(std::uint16_t n) { return docwriter::DataBlock(kTextStream, n, {1, 2, 3}); }

// The order of `blocks` is the chain order, and the place in it is the chain index that Doc::at,
// nextBlockTarget and ExpectFormatTable use.
BlockChain Chain(std::vector<Block> blocks) {
  BlockChain chain;
  for (Block& b : blocks) chain.Add(std::move(b));
  return chain;
}

// The usual chain: header table, font table, formats 1 to `formats`, text stream block 1.
BlockChain StandardChain(std::uint16_t formats = 3) {
  std::vector<Block> blocks = {HeaderTable(), docwriter::DataBlock(kFontStream, 1, Bytes(40, 0))};
  for (std::uint16_t n = 1; n <= formats; ++n) blocks.push_back(Format(n));
  blocks.push_back(Text(1));
  return Chain(std::move(blocks));
}

// Overwrites in place and does not lengthen the file. A patch that runs past the end throws, so a
// wrong offset in a case cannot go unnoticed.
void Patch(Bytes& file, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::size_t i = at;
  for (std::uint8_t b : bytes) file.at(i++) = b;
}

// ---- Expectations -----------------------------------------------------------------------------

struct OpenRun {
  // References into the running test body, valid only while the check is being called. A check
  // must not keep them.
  ReadingState& in;
  const Doc& doc;
  const RecordingStream& stream;
  bool oneByte;
};

using Check = std::function<void(const OpenRun&)>;

void ExpectChainStart(const OpenRun& r, std::int32_t chainStart) {
  EXPECT_EQ(r.in.document.chainStart, chainStart);
}

// Entries given as (block index, chain index of that block); all others must be 0xFFFF.
void ExpectFormatTable(const OpenRun& r, std::size_t baseBlock, std::size_t fallbackBlock,
                       std::vector<std::pair<int, std::size_t>> entries) {
  // Blocks are named by chain index and turned into file positions here. The base and the fallback
  // are absolute positions, while the table holds distances from the base.
  const DocumentFields& d = r.in.document;
  EXPECT_EQ(d.formatBase, r.doc.at(baseBlock));
  EXPECT_EQ(d.formatFallback, r.doc.at(fallbackBlock));
  // An index in `entries` must lie below kFormatOffsetEntries, as the store into this array is not
  // range-checked.
  std::uint16_t expected[kFormatOffsetEntries];
  for (std::uint16_t& e : expected) e = 0xFFFF;
  // The distance is cut to 16 bits, as in the table itself. A block at the base gives 0, which is
  // a real entry and differs from the 0xFFFF of an unused one; a block 70000 bytes on gives 70000
  // - 65536 = 4464.
  for (const auto& [index, block] : entries)
    expected[index] = static_cast<std::uint16_t>(r.doc.at(block) - r.doc.at(baseBlock));
  for (int i = 0; i < kFormatOffsetEntries; ++i) {
    EXPECT_EQ(d.formatOffsets[i], expected[i]) << "entry " << i;
  }
}

void ExpectGeometry(const OpenRun& r) {
  const DocumentFields& d = r.in.document;
  EXPECT_EQ(d.headerStreamId, kHeaderStream);
  EXPECT_EQ(d.pageWidth, 12000);
  EXPECT_EQ(d.defaultTabInterval, 600);
  EXPECT_EQ(d.leftMargin, 1000);
  // The header table stores a right margin, but the instance keeps the edge: 12000 - 1500 = 10500.
  EXPECT_EQ(d.rightEdge, 12000 - 1500);
  EXPECT_EQ(d.formatStreamId, kFormatStream);
  EXPECT_EQ(d.textStreamId, kTextStream);
}

void ExpectFontFields(const OpenRun& r, std::uint32_t stream, std::uint16_t count,
                      std::uint16_t font) {
  EXPECT_EQ(r.in.fonts.fontStreamId, stream);
  EXPECT_EQ(r.in.fonts.fontCount, count);
  EXPECT_EQ(r.in.position.currentFontId, font);
}

// With one byte per Read every byte the open takes shows as a Read at its position.
bool ReadAnyIn(const OpenRun& r, std::uint32_t from, std::uint32_t to) {
  // Both ends of the range count. Reads that delivered nothing are ignored, so an attempt at the
  // end of the file does not count as touching it. The answer is only exact with one byte per
  // Read: a larger read may start before `from` and still cover it, which is why callers ask under
  // `oneByte`.
  for (const StreamCall& c : r.stream.calls())
    if (c.kind == StreamCall::Kind::kRead && c.delivered > 0 && c.position >= from &&
        c.position <= to)
      return true;
  return false;
}

// ---- Cases ------------------------------------------------------------------------------------

struct OpenCase {
  std::string name;
  // Builds the document anew on each call, so the memory run and the one-byte run of a case do not
  // share bytes.
  std::function<Doc()> make;
  // In these cases 0 means opened, -1 means the leading header bytes were refused or missing, and
  // 9 means the header was accepted but the chain, the header table or the format walk failed.
  std::int32_t result;
  Check check;
};

std::vector<OpenCase> HeaderCases() {
  std::vector<OpenCase> cases;
  cases.push_back({"version 0",
                   [] {
                     Doc d = Lay(Header(0), StandardChain());
                     // Offsets 22 to 172 are not interpreted, not even a block magic there.
                     for (std::size_t i = 22; i < 173; ++i)
                       d.file[i] = static_cast<std::uint8_t>(0x5A + (i % 4) * 0x50);
                     Patch(d.file, 100, {0x5A, 0xFE, 0xF0, 0x0D});
                     return d;
                   },
                   0,
                   [](const OpenRun& r) {
                     ExpectChainStart(r, 173);
                     EXPECT_EQ(r.in.document.documentVersion, 0);
                     ExpectGeometry(r);
                     // The zeros come from the fresh instance, not from the file: the header was
                     // built with font count 3 and initial font 7, and version 0 stores neither.
                     ExpectFontFields(r, 0, 0, 0);
                     if (r.oneByte) {
                       EXPECT_FALSE(ReadAnyIn(r, 22, 172));
                     }
                   }});
  cases.push_back({"version 3 without extra area", [] { return Lay(Header(3), StandardChain()); },
                   0,
                   [](const OpenRun& r) {
                     ExpectChainStart(r, 305);
                     EXPECT_EQ(r.in.document.documentVersion, 3);
                     ExpectGeometry(r);
                     ExpectFontFields(r, kFontStream, 3, 7);
                   }});
  cases.push_back({"version 8 without extra area",
                   [] {
                     DocumentHeader h = Header(8);
                     // Two different bytes in the count would expose a swapped byte order, and
                     // 0xF3 has its top bit set, so a sign-extended byte would come out as 0xFFF3.
                     h.fontCount = 0x1234;
                     h.initialFontId = 0xF3;
                     Doc d = Lay(h, StandardChain());
                     Patch(d.file, 294, {0xA1, 0xA2, 0xA3, 0xA4});  // where versions 1-7 look
                     return d;
                   },
                   0,
                   [](const OpenRun& r) {
                     // Version 8 places the end of the fixed header four bytes later than versions
                     // 1 to 7: 309 instead of 305.
                     ExpectChainStart(r, 309);
                     ExpectFontFields(r, kFontStream, 0x1234, 0xF3);
                   }});
  cases.push_back({"version 1 with extra area",
                   [] {
                     Doc d = Lay(Header(1, 1), StandardChain());
                     // A magic inside the fixed extra area is not looked for.
                     Patch(d.file, 315, {0x5A, 0xFE, 0xF0, 0x0D});
                     return d;
                   },
                   0,
                   [](const OpenRun& r) {
                     // For version 1 the extra area is a fixed 64 bytes, 305 + 64 = 369, and no
                     // search for a magic takes place.
                     ExpectChainStart(r, 369);
                     ExpectFontFields(r, kFontStream, 3, 7);
                     if (r.oneByte) {
                       // The area is stepped over without reading it, so the magic planted at 315
                       // cannot even be seen.
                       EXPECT_FALSE(ReadAnyIn(r, 305, 368));
                     }
                   }});
  cases.push_back(
      {"version 4 scan from 379 past junk",
       [] {
         // With L = 10 the scan starts at 305 + 64 + 10 = 379, and the ten junk bytes push the
         // first block to 389. The junk holds a 5A followed by a wrong byte and a 5A FE that
         // breaks off, so partial matches have to be dropped on the way.
         Doc d = Lay(Header(4, 1, 10, {0x00, 0x5A, 0x13, 0xFE, 0xF0, 0x0D, 0x5A, 0xFE, 0x00, 0xFF}),
                     StandardChain());
         // A magic that ends just before the scan start is not seen.
         Patch(d.file, 375, {0x5A, 0xFE, 0xF0, 0x0D});
         return d;
       },
       0, [](const OpenRun& r) { ExpectChainStart(r, 389); }});
  struct FalseStart {
    const char* name;
    Bytes junk;
  };
  // Each junk string runs into the real magic of the first block. When a partial match breaks, the
  // breaking byte may itself be the first byte of the magic: in 5A 5A FE F0 0D the second 5A ends
  // one attempt and opens the one that succeeds. Dropping that byte would miss the block.
  const FalseStart falseStarts[] = {
      {"5A 5A FE F0 0D", {0x5A}},
      {"5A FE F0 5A FE F0 0D", {0x5A, 0xFE, 0xF0}},
      {"5A FE 5A FE F0 0D", {0x5A, 0xFE}},
      {"5A FE F0 0E 5A 5A FE F0 0D", {0x5A, 0xFE, 0xF0, 0x0E, 0x5A}},
      {"0D F0 FE 5A FE F0 0D", {0x0D, 0xF0, 0xFE}},
  };
  for (const FalseStart& f : falseStarts) {
    // L is 0, so the scan starts at 369 and the chain follows the junk: three junk bytes give 372.
    const std::int32_t start = 305 + 64 + static_cast<std::int32_t>(f.junk.size());
    cases.push_back({std::string("false start ") + f.name,
                     [junk = f.junk] { return Lay(Header(4, 1, 0, junk), StandardChain()); }, 0,
                     [start](const OpenRun& r) {
                       ExpectChainStart(r, start);
                       ExpectGeometry(r);
                     }});
  }
  struct Scan {
    std::uint8_t version;
    std::int16_t length;
    std::int32_t scanStart;
  };
  // With E the end of the fixed header, the scan starts at E + 64 + L for versions 2 to 6 and at E
  // + 78 + L for versions 7 and 8. Version 7 with L = -24 gives 305 + 78 - 24 = 359, which is 305
  // + 54. A negative L is taken as it is and moves the start back.
  const Scan scans[] = {{2, -24, 305 + 40},
                        {6, -10, 305 + 54},
                        {7, -24, 305 + 54},
                        {8, 5, 309 + 83},
                        {2, 300, 305 + 364}};
  for (const Scan& s : scans) {
    cases.push_back(
        {"version " + std::to_string(s.version) + " scan with L " + std::to_string(s.length),
         [s] { return Lay(Header(s.version, 1, s.length, {0x01}), StandardChain()); }, 0,
         [s](const OpenRun& r) { ExpectChainStart(r, s.scanStart + 1); }});
  }
  cases.push_back({"scan never finds the magic",
                   [] {
                     // The chain is empty, so the file ends on three of the four magic bytes. The
                     // scan must run into the end of the file and give up without taking the
                     // partial match.
                     Doc d = Lay(Header(4, 1, 0, {0x01, 0x5A, 0xFE, 0xF0}), Chain({}));
                     return d;
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"scan start beyond the end of the file",
                   [] {
                     Doc d = Lay(Header(5, 1, 100), StandardChain());
                     // The scan would start at 305 + 64 + 100 = 469, beyond the 400 bytes that are
                     // left.
                     d.file.resize(400);
                     return d;
                   },
                   9, [](const OpenRun&) {}});
  for (std::uint8_t version : {9, 10, 255}) {
    cases.push_back({"version byte " + std::to_string(version),
                     [version] {
                       Doc d = Lay(Header(3), StandardChain());
                       // The header is laid as version 3 and the byte is changed afterwards, so
                       // apart from its version byte the file is one that would open.
                       d.file[8] = version;
                       return d;
                     },
                     -1,
                     [version](const OpenRun& r) {
                       // The version is stored before it is judged, so a refused document still
                       // reports it.
                       EXPECT_EQ(r.in.document.documentVersion, version);
                       if (r.oneByte) {
                         EXPECT_FALSE(ReadAnyIn(r, 9, 0xFFFFFFFF));
                       }
                     }});
  }
  // Bytes 9 to 11 must be zero and are checked in order; the first one that is not stops the open.
  for (std::size_t at : {9, 10, 11}) {
    cases.push_back({"nonzero byte at " + std::to_string(at),
                     [at] {
                       Doc d = Lay(Header(3), StandardChain());
                       d.file[at] = 1;
                       return d;
                     },
                     -1,
                     [at](const OpenRun& r) {
                       // The bytes after the offending one are not read.
                       if (r.oneByte) {
                         EXPECT_FALSE(ReadAnyIn(r, static_cast<std::uint32_t>(at) + 1, 0xFFFFFFFF));
                       }
                     }});
  }
  cases.push_back({"empty file", [] { return Doc{}; }, -1, [](const OpenRun&) {}});
  cases.push_back({"file of 10 bytes",
                   [] {
                     Doc d = Lay(Header(3), StandardChain());
                     // The ten bytes left are all valid, but the file ends in the middle of the
                     // zero bytes that must follow the version. That counts as a refused header,
                     // not as a failed chain.
                     d.file.resize(10);
                     return d;
                   },
                   -1, [](const OpenRun&) {}});
  cases.push_back({"version 0 ending before its chain",
                   [] {
                     Doc d = Lay(Header(0), StandardChain());
                     // Byte 150 lies past the fields that version 0 reads, which end before offset
                     // 22, but before its chain start at 173. The header therefore passes and the
                     // failure comes from the chain.
                     d.file.resize(150);
                     return d;
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"version 3 ending at its chain start",
                   [] {
                     Doc d = Lay(Header(3), StandardChain());
                     // The header is complete and the first block would begin exactly at the end
                     // of the file.
                     d.file.resize(305);
                     return d;
                   },
                   9, [](const OpenRun&) {}});
  return cases;
}

std::vector<OpenCase> ChainCases() {
  std::vector<OpenCase> cases;
  cases.push_back({"no header table stream",
                   [] {
                     // The formats and the text are sound, but without the header table nothing
                     // says which stream holds the formats.
                     return Lay(Header(3), Chain({Format(1), Format(2), Text(1)}));
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"no format stream",
                   [] {
                     return Lay(Header(3), Chain({HeaderTable(), Text(1)}));
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"header table after the other streams",
                   [] {
                     return Lay(Header(3), Chain({Format(1), Format(2), Text(1), HeaderTable()}));
                   },
                   0,
                   [](const OpenRun& r) {
                     ExpectGeometry(r);
                     // The search for format 1 goes back to the start of the chain once the header
                     // table is found. If it went on from the table, which is the last block here,
                     // formats 1 and 2 would be missed.
                     ExpectFormatTable(r, 1, 1, {{2, 1}});
                   }});
  cases.push_back({"loop before the header table is found",
                   [] {
                     BlockChain chain = Chain({Format(1), Format(2), Text(1), HeaderTable()});
                     // The text block leads back to block 0, so the header table at index 3 is in
                     // the file but out of reach. The search has to notice the loop and end with
                     // 9.
                     chain.at(2).nextBlockTarget = 0;
                     return Lay(Header(3), chain);
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"right edge in 16-bit arithmetic",
                   [] {
                     docwriter::PageGeometry page = Page();
                     page.pageWidth = 100;
                     page.rightMargin = 200;
                     return Lay(Header(3), Chain({HeaderTable(page), Format(1), Format(2)}));
                   },
                   0,
                   [](const OpenRun& r) {
                     EXPECT_EQ(r.in.document.pageWidth, 100);
                     // 100 - 200 is kept as a negative edge; it is neither clamped to 0 nor
                     // refused.
                     EXPECT_EQ(r.in.document.rightEdge, -100);
                   }});
  // Chain indices of StandardChain(5): 0 header table, 1 fonts, 2..6 formats 1..5, 7 text.
  cases.push_back({"formats 1 to 5 then another stream",
                   [] { return Lay(Header(3), StandardChain(5)); }, 0,
                   [](const OpenRun& r) {
                     // The base is the block after format 1, here format 2 at chain index 3, so
                     // entry 2 is 0. The fallback is the last format block the walk accepts,
                     // format 5 at index 6. Format 1 itself gets no entry.
                     ExpectFormatTable(r, 3, 6, {{2, 3}, {3, 4}, {4, 5}, {5, 6}});
                     EXPECT_EQ(r.in.document.formatOffsets[2], 0);
                   }});
  cases.push_back({"format 5 last in the chain",
                   [] {
                     return Lay(Header(3), Chain({HeaderTable(), Format(1), Format(2), Format(3),
                                                  Format(4), Format(5)}));
                   },
                   0,
                   [](const OpenRun& r) {
                     // The end of the chain closes the walk just as a block of another stream
                     // does, and the last format is still the fallback.
                     ExpectFormatTable(r, 2, 4, {{2, 2}, {3, 3}, {4, 4}, {5, 5}});
                   }});
  // The block after format 1 becomes base and fallback even when it belongs to another stream,
  // here the text block at chain index 3. The table then stays empty.
  cases.push_back({"another stream after format 1", [] { return Lay(Header(3), StandardChain(1)); },
                   0, [](const OpenRun& r) { ExpectFormatTable(r, 3, 3, {}); }});
  // 128 is the lowest index that stops the walk; the neighbouring case shows that 127 still gets
  // an entry.
  for (std::uint16_t big : {128, 200, 0xFFFF}) {
    cases.push_back({"format index " + std::to_string(big) + " ends the walk",
                     [big] {
                       return Lay(Header(3), Chain({HeaderTable(), Format(1), Format(2),
                                                    Format(big), Format(3), Format(4), Text(1)}));
                     },
                     0,
                     [](const OpenRun& r) {
                       // Formats 3 and 4 behind the large index are not reached, and the large
                       // block does not become the fallback, which stays at format 2. The open
                       // still succeeds.
                       ExpectFormatTable(r, 2, 2, {{2, 2}});
                     }});
  }
  cases.push_back(
      {"format index 127 gets an entry",
       [] {
         return Lay(Header(3), Chain({HeaderTable(), Format(1), Format(2), Format(127), Text(1)}));
       },
       0,
       [](const OpenRun& r) {
         ExpectFormatTable(r, 2, 3, {{2, 2}, {127, 3}});
       }});
  cases.push_back({"a later block with the same index overwrites its entry",
                   [] {
                     return Lay(Header(3), Chain({HeaderTable(), Format(1), Format(2), Format(3),
                                                  Format(3), Text(1)}));
                   },
                   0,
                   [](const OpenRun& r) {
                     // Both blocks at chain indices 3 and 4 have index 3. The entry ends up with
                     // the distance to index 4, which is also the fallback.
                     ExpectFormatTable(r, 2, 4, {{2, 2}, {3, 4}});
                   }});
  cases.push_back({"format block 70000 bytes after the base",
                   [] {
                     BlockChain chain = Chain(
                         {HeaderTable(), Format(1), Format(2), Format(3), Format(4), Text(1)});
                     // Format 2 is 20 + 3 bytes (10 bytes of 02 as a run) long without trailer.
                     chain.at(2).trailing = Bytes(70000 - 23, 0x77);
                     return Lay(Header(3), chain);
                   },
                   0,
                   [](const OpenRun& r) {
                     // Guards the size worked out above. If the block encoding changed, this would
                     // fail first and explain the wrong entry below.
                     ASSERT_EQ(r.doc.at(3) - r.doc.at(2), 70000);
                     // 70000 does not fit 16 bits and is stored as 70000 - 65536 = 4464. The open
                     // does not treat the overflow as an error, and format 4 behind it wraps in
                     // the same way.
                     EXPECT_EQ(r.in.document.formatOffsets[3], 4464);
                     ExpectFormatTable(r, 2, 4, {{2, 2}, {3, 3}, {4, 4}});
                   }});
  cases.push_back({"wrong magic during the walk",
                   [] {
                     BlockChain chain = StandardChain(4);
                     // One bit away from the real value 0x0DF0FE5A, which is the byte sequence 5A
                     // FE F0 0D read as a little-endian word. The whole word has to match.
                     chain.at(4).magic = 0x0DF0FE5B;  // format 3
                     return Lay(Header(3), chain);
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"wrong magic in the block after format 1",
                   [] {
                     BlockChain chain = StandardChain(4);
                     // Chain index 3 is format 2, the block that would become the base. Its magic
                     // is checked before the open can succeed with it.
                     chain.at(3).magic = 0;
                     return Lay(Header(3), chain);
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"next block of the walk beyond the end of the file",
                   [] {
                     BlockChain chain = StandardChain(4);
                     // A next position past the end of the file is an error, unlike the end of the
                     // chain or a negative position, which close the walk normally.
                     chain.at(4).nextBlock = 0x00100000;
                     return Lay(Header(3), chain);
                   },
                   9, [](const OpenRun&) {}});
  cases.push_back({"format 1 ends the chain",
                   [] {
                     // With no block after format 1 there is nothing else to use as the base, so
                     // format 1 at chain index 2 serves as base and fallback, and no entry is set.
                     return Lay(Header(3), Chain({HeaderTable(), Text(1), Format(1)}));
                   },
                   0, [](const OpenRun& r) { ExpectFormatTable(r, 2, 2, {}); }});
  cases.push_back({"format 1 ends the chain with a negative next position",
                   [] {
                     BlockChain chain = Chain({HeaderTable(), Format(1), Text(1)});
                     // A negative next position counts as the end of the chain. The text block
                     // still follows in the file, but it is not visited, so the base is format 1
                     // itself.
                     chain.at(1).nextBlock = -5;
                     return Lay(Header(3), chain);
                   },
                   0, [](const OpenRun& r) { ExpectFormatTable(r, 1, 1, {}); }});
  struct FormatLoop {
    const char* name;
    std::size_t block;
    std::size_t target;
  };
  // StandardChain(4): formats 1..4 at chain indices 2..5.
  const FormatLoop loops[] = {
      {"format 4 to itself", 5, 5},
      {"format 4 back to format 2", 5, 3},
      {"format 2 to itself", 3, 3},
      {"format 3 back to format 1", 4, 2},
  };
  for (const FormatLoop& l : loops) {
    cases.push_back({std::string("loop in the format walk: ") + l.name,
                     [l] {
                       BlockChain chain = StandardChain(4);
                       chain.at(l.block).nextBlockTarget = l.target;
                       return Lay(Header(3), chain);
                     },
                     9,
                     [](const OpenRun& r) {
                       if (r.oneByte) {
                         // A bound on the work: with one byte per Read, a walk that went round
                         // many times before giving up would pass 5000 reads.
                         EXPECT_LT(r.stream.readsSoFar(), 5000u);
                       }
                     }});
  }
  cases.push_back({"chain back to its start after the formats",
                   [] {
                     BlockChain chain = StandardChain(3);
                     // This is a loop in the chain too, but the block it leads to belongs to the
                     // header stream. That ends the walk before anything repeats, so the result is
                     // 0 and not 9 as in the loops above.
                     chain.at(4).nextBlockTarget = 0;  // format 3 names the header table
                     return Lay(Header(3), chain);
                   },
                   0,
                   [](const OpenRun& r) {
                     ExpectFormatTable(r, 3, 4, {{2, 3}, {3, 4}});
                   }});
  for (std::uint8_t version = 0; version <= 8; ++version) {
    for (std::uint16_t flag : {0, 1}) {
      // Version 0 starts its chain at a fixed 173 and has no extra area to scan, so the flag would
      // add no new case.
      if (version == 0 && flag == 1) continue;
      cases.push_back({"document of layout version " + std::to_string(version) +
                           (flag ? " with extra area" : ""),
                       [version, flag] {
                         docwriter::Document document(version);
                         document.page = Page();
                         document.headerOptions.extraAreaFlag = flag;
                         document.headerOptions.extraLength = 6;
                         // The first two bytes match the magic and the third breaks it, so a scan
                         // meets a false start here as well.
                         document.headerOptions.junkBeforeChain = {0x5A, 0xFE, 0x00};
                         document.AddFont({0x22, "Times"});
                         docwriter::ParagraphFormat wide;
                         wide.leftIndent = 720;
                         document.AddFormat({});
                         // AddFormat returns the number that paragraphs refer to. The expected
                         // table shows a base format 1 in front of the two formats added here.
                         const std::uint16_t second = document.AddFormat(wide);
                         document.content().Paragraph(second).Text("Hello");
                         return Lay(document);
                       },
                       0,
                       [version](const OpenRun& r) {
                         EXPECT_EQ(r.in.document.documentVersion, version);
                         // The start is compared with the place where the first block was laid,
                         // not with a constant, so the same check holds for every version and both
                         // flag values.
                         ExpectChainStart(r, r.doc.at(0));
                         ExpectGeometry(r);
                         // The document has one font in each version, but version 0 has no field
                         // to carry the count, so the instance keeps its 0.
                         EXPECT_EQ(r.in.fonts.fontCount, version == 0 ? 0 : 1);
                         // Blocks 0 header table, 1 fonts, 2 the base format 1, 3 and 4 the
                         // added formats 2 and 3, then the text stream.
                         ExpectFormatTable(r, 3, 4, {{2, 3}, {3, 4}});
                       }});
    }
  }
  return cases;
}

enum class StreamKind { kMemory, kOneBytePerRead };

struct Opened {
  std::int32_t result;
  DocumentFields document;
  FontTableFields fonts;
  std::uint16_t currentFontId;
};

class Open : public testing::TestWithParam<std::tuple<OpenCase, StreamKind>> {
 protected:
  // The memory kind uses the faults untouched. The one-byte kind delivers short reads, so code
  // that expects a full buffer from a single Read would fail there.
  static StreamFaults Faults(StreamKind kind) {
    StreamFaults faults;
    if (kind == StreamKind::kOneBytePerRead) faults.maxBytesPerRead = 1;
    return faults;
  }
};

void ExpectSameFields(const DocumentFields& a, const DocumentFields& b) {
  EXPECT_EQ(a.documentVersion, b.documentVersion);
  EXPECT_EQ(a.chainStart, b.chainStart);
  EXPECT_EQ(a.headerStreamId, b.headerStreamId);
  EXPECT_EQ(a.formatStreamId, b.formatStreamId);
  EXPECT_EQ(a.textStreamId, b.textStreamId);
  EXPECT_EQ(a.pageWidth, b.pageWidth);
  EXPECT_EQ(a.leftMargin, b.leftMargin);
  EXPECT_EQ(a.rightEdge, b.rightEdge);
  EXPECT_EQ(a.defaultTabInterval, b.defaultTabInterval);
  EXPECT_EQ(a.formatBase, b.formatBase);
  EXPECT_EQ(a.formatFallback, b.formatFallback);
  // Compares the whole table at once: formatOffsets is an array member, so sizeof gives the size
  // of all its entries and not that of a pointer.
  EXPECT_EQ(0, std::memcmp(a.formatOffsets, b.formatOffsets, sizeof a.formatOffsets));
}

// Opens the same bytes twice, on separate streams and instances: first with an information record,
// then with null in its place. The first run goes through the checks of the case and those common
// to all outcomes; the second must match it field by field.
TEST_P(Open, GivesTheDocumentFields) {
  const auto& [c, kind] = GetParam();
  const Doc doc = c.make();
  const bool oneByte = kind == StreamKind::kOneBytePerRead;

  // With a file-information record.
  RecordingStream stream(doc.file, Faults(kind));
  Instance in;
  unsigned char info[64];
  // The CC filling makes a stray write visible, since the record is later compared as a whole,
  // untouched bytes included.
  std::memset(info, 0xCC, sizeof info);
  const std::int32_t result = VwStreamOpen(stream.handle(), nullptr, nullptr, info, in.raw());
  EXPECT_EQ(result, c.result);
  c.check(OpenRun{*in, doc, stream, oneByte});

  // The record gets its two fields whatever the outcome, and nothing else is written there.
  unsigned char expectedInfo[64];
  std::memset(expectedInfo, 0xCC, sizeof expectedInfo);
  const std::uint32_t infoVersion = 0x00030100u;
  std::memcpy(expectedInfo + 4, &infoVersion, 4);
  // Fourteen bytes are the thirteen characters and the terminating zero. Bytes 0 to 3, 8 to 23 and
  // 38 to 63 must still hold CC.
  std::memcpy(expectedInfo + 24, "JustWrite 1.0", 14);
  EXPECT_EQ(0, std::memcmp(info, expectedInfo, sizeof info));

  // What every open leaves, accepted or not.
  EXPECT_EQ(in->position.charHeight, 24);
  EXPECT_EQ(in->position.formatNumber, 0);
  EXPECT_EQ(in->position.attributeBits, 0);
  EXPECT_EQ(in->format.number, 0);
  EXPECT_EQ(in->format.alignment, 1);
  EXPECT_EQ(in->format.lineSpacing, 2);
  EXPECT_EQ(in->format.tabCount, 0);
  // The readers point into the position record of their own instance. A plain copy of an instance
  // would therefore still refer to the states of the original.
  EXPECT_EQ(in->textReader.state, &in->position.textState);
  EXPECT_EQ(in->recordReader.state, &in->position.recordState);
  EXPECT_EQ(in->formatReader.capacity, kFormatWindowSize);
  EXPECT_EQ(in->tableReader.capacity, kTableWindowSize);
  EXPECT_EQ(in->textReader.capacity, kTextWindowSize);
  EXPECT_EQ(in->recordReader.capacity, kRecordWindowSize);
  // A result of 9 can come from the middle of the format walk, so an empty table is demanded only
  // after a refused header.
  if (result == -1)
    for (std::uint16_t e : in->document.formatOffsets) {
      EXPECT_EQ(e, 0xFFFF);
    }
  if (oneByte) {
    for (const StreamCall& call : stream.calls())
      if (call.kind == StreamCall::Kind::kRead) {
        // `want` is the size asked for, not the size delivered: the open must request 512 bytes
        // even when one arrives. ASSERT stops at the first mismatch, where EXPECT would repeat the
        // failure for thousands of reads.
        ASSERT_EQ(call.want, 512u);
      }
  }

  // Without one: the same outcome.
  RecordingStream again(doc.file, Faults(kind));
  Instance second;
  EXPECT_EQ(VwStreamOpen(again.handle(), nullptr, nullptr, nullptr, second.raw()), result);
  ExpectSameFields(second->document, in->document);
  EXPECT_EQ(second->fonts.fontStreamId, in->fonts.fontStreamId);
  EXPECT_EQ(second->fonts.fontCount, in->fonts.fontCount);
  EXPECT_EQ(second->position.currentFontId, in->position.currentFontId);
}

// GoogleTest accepts only letters, digits and underscores here and needs unique names within a
// suite. "version 6 scan with L -10" becomes "version_6_scan_with_L__10__memory". Two case names
// in one list must not differ in punctuation alone, as they would fall together.
std::string CaseName(const testing::TestParamInfo<std::tuple<OpenCase, StreamKind>>& info) {
  std::string name = std::get<0>(info.param).name;
  name += std::get<1>(info.param) == StreamKind::kMemory ? "__memory" : "__one_byte_reads";
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// Combine pairs each case with both stream kinds. The case lists are built when the tests are
// registered, while the documents are built later, through `make`, in the test that needs them.
INSTANTIATE_TEST_SUITE_P(Header, Open,
                         testing::Combine(testing::ValuesIn(HeaderCases()),
                                          testing::Values(StreamKind::kMemory,
                                                          StreamKind::kOneBytePerRead)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Chain, Open,
                         testing::Combine(testing::ValuesIn(ChainCases()),
                                          testing::Values(StreamKind::kMemory,
                                                          StreamKind::kOneBytePerRead)),
                         CaseName);

// Version 0 has no font fields: what the instance held stays.
TEST(OpenVersion0, LeavesTheFontFieldsAsTheInstanceHeldThem) {
  const Doc doc = Lay(Header(0), StandardChain());
  RecordingStream stream(doc.file);
  Instance in;
  // Values that are neither zero nor taken from the header, so a field that was cleared or filled
  // shows. The version 0 case in the table starts from zeros and could not tell a cleared field
  // from an untouched one.
  in->fonts.fontStreamId = 0xDEADBEEF;
  in->fonts.fontCount = 0xBEEF;
  in->position.currentFontId = 0x1234;
  ASSERT_EQ(VwStreamOpen(stream.handle(), nullptr, nullptr, nullptr, in.raw()), 0);
  EXPECT_EQ(in->fonts.fontStreamId, 0xDEADBEEFu);
  EXPECT_EQ(in->fonts.fontCount, 0xBEEF);
  EXPECT_EQ(in->position.currentFontId, 0x1234);
}

// The scan starts exactly where the length says: the first byte read after the length word is
// the scan start, whichever way L points.
TEST(OpenScan, StartsRightAfterTheSkippedBytes) {
  struct Case {
    std::uint8_t version;
    std::int16_t length;
  };
  // The lengths include 0, forward skips and -24, which cancels the fixed 24 bytes so that the
  // scan starts right after the length word. With version 3 and L = -30 it starts at 345 - 30 + 24
  // = 339, before the end of the word just read.
  const Case cases[] = {{2, 0}, {4, 10}, {6, -24}, {3, -30}, {7, 0}, {8, 10}, {7, -24}, {5, 1000}};
  for (const Case& c : cases) {
    // The braces turn the version byte into an int; streamed as it is, it would be printed as a
    // character.
    SCOPED_TRACE(testing::Message() << "version " << int{c.version} << ", L " << c.length);
    const Doc doc = Lay(Header(c.version, 1, c.length), StandardChain());
    StreamFaults oneByte;
    oneByte.maxBytesPerRead = 1;
    RecordingStream stream(doc.file, oneByte);
    Instance in;
    // The result is left aside, since this test looks only at the order and the positions of the
    // reads.
    VwStreamOpen(stream.handle(), nullptr, nullptr, nullptr, in.raw());
    const std::uint32_t e = c.version == 8 ? 309 : 305;
    // Position of the second byte of the length word, the last one read before the jump. It lies
    // 14 bytes further into the extra area from version 7 on.
    const std::uint32_t lengthHigh = e + (c.version >= 7 ? 53 : 39);
    // The sum is formed in signed arithmetic because L may be negative. Version 4 with L = 10
    // gives 344 + 1 + 10 + 24 = 379.
    const std::uint32_t scanStart =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(lengthHigh + 1) + c.length + 24);
    const std::vector<StreamCall>& calls = stream.calls();
    std::size_t i = 0;
    // One byte per Read makes this search possible: the read of that byte has a call of its own,
    // which a 512-byte read would hide.
    while (i < calls.size() &&
           !(calls[i].kind == StreamCall::Kind::kRead && calls[i].position == lengthHigh))
      ++i;
    ASSERT_LT(i, calls.size()) << "the length word was not read";
    // Steps over that read, and the loop below skips calls of other kinds such as seeks. Whatever
    // is read next must be the first byte of the scan.
    ++i;
    while (i < calls.size() && calls[i].kind != StreamCall::Kind::kRead) ++i;
    ASSERT_LT(i, calls.size());
    EXPECT_EQ(calls[i].position, scanStart);
  }
}

}  // namespace
}  // namespace jw::storage_test
