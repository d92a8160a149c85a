// What host-side code reads of a document without the filter: the header fields the open reads,
// the font table's names, the text header's index tables, the block headers along the chain or
// found by a scan of the file, a block's decoded bytes, and the facts of a saved reading
// position. It reads through the storage library, the same code the filter opens documents
// with, and this is the one host file that does: the rest of the host sees only these types.
#pragma once

#include <jwfilter/host_abi.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_stream.h"

namespace jw::host {

inline constexpr int kBlockHeaderBytes = 20;
inline constexpr std::uint8_t kRunEscapeByte = 0xEE;

struct ProbedBlockHeader {
  std::int32_t nextBlock = 0;  // 0 or negative ends the chain
  std::uint32_t streamId = 0;
  std::uint16_t flags = 0;
  std::uint16_t blockNumber = 0;
  std::uint32_t decodedLength = 0;
  bool hasData() const noexcept { return (flags & 0x8000u) != 0; }
  // What the block decodes to: nothing without the data flag.
  std::uint64_t decodedBytes() const noexcept { return hasData() ? decodedLength : 0; }
};

struct ScannedBlock {
  std::int32_t position = 0;  // file position of its header
  ProbedBlockHeader header{};
};

struct DecodedExtent {
  std::uint64_t bytes = 0;  // decoded bytes delivered
  bool brokeOff = false;    // the encoded data ran past `encodedEnd` before the block was whole
};

// The document header's and the header table's fields, as the open read them.
struct HeaderFields {
  int layoutVersion = -1;
  std::int32_t pageWidth = 0;
  std::int32_t leftMargin = 0;
  std::int32_t rightMargin = 0;  // page width less the right edge, as 16-bit values
  std::int32_t defaultTabInterval = 0;
  std::int32_t chainStart = -1;
  std::uint32_t textStreamId = 0;
  // The font fields; layout version 0 has none.
  std::optional<std::uint32_t> fontStreamId;
  std::uint16_t fontCount = 0;
  std::uint16_t initialFontId = 0;
};

// The text header's two index tables: the block numbers they name, in order, and the record
// counts of the record blocks.
struct TextIndex {
  int textBlockCount = 0;  // as the header gives it (signed 16-bit; may be 0 or less)
  int recordBlockCount = 0;
  std::vector<std::uint16_t> textBlocks;
  std::vector<std::uint16_t> recordBlocks;
};

// Where a saved reading position stands: the index entries the text and record readers are on,
// the text reader's decoded offset in its block, and how the record stream stands.
struct PositionFacts {
  int textBlock = 0;
  int recordBlock = 0;
  std::int32_t textOffset = 0;
  // The record stream ran out: its end-of-block record is in force.
  bool recordsRanOut = false;
  // And the filter handled a byte of the character stream after that.
  bool byteAfterRecords = false;
};

PositionFacts ReadPositionFacts(std::span<const std::uint8_t, JW_POSITION_SIZE> position);

// The layout version the document header gives, or -1 when the file is too short to have one.
// Moves the stream's position.
int LayoutVersion(HostStreamBase& stream);

struct FontEntryFacts {
  std::uint16_t family = 0;  // 0x1000 | the entry's font code byte, as the filter reports it
  std::string name;          // as the filter reports it: at most 30 bytes
};
// Decoded bytes of a font table that hold `count` entries.
std::size_t FontTableBytes(std::uint16_t count);
// The entries of a decoded font table block, as many as `bytes` holds whole.
std::vector<FontEntryFacts> ParseFontTable(std::span<const std::uint8_t> bytes);

// Decoded bytes of a header table up to and with the text stream's id.
std::size_t HeaderTableBytesThroughTextStreamId();
// The text stream's id that the decoded header table `bytes` names, when it holds it.
std::optional<std::uint32_t> HeaderTableTextStreamId(std::span<const std::uint8_t> bytes);

// The four bytes every block header starts with, in file order.
extern const std::array<std::uint8_t, 4> kBlockMagicBytes;

class DocumentProbe {
 public:
  // Opens the document in `stream` as the filter's open would (see opened()); the probe reads
  // through `stream`, which must outlive it, and moves its position.
  explicit DocumentProbe(HostStreamBase& stream);
  ~DocumentProbe();
  DocumentProbe(const DocumentProbe&) = delete;
  DocumentProbe& operator=(const DocumentProbe&) = delete;

  // JW_RESULT_OK, JW_RESULT_FAILED (not a document of this kind) or JW_RESULT_DAMAGED, as the
  // filter's open answers.
  std::int32_t openResult() const noexcept;
  bool opened() const noexcept { return openResult() == JW_RESULT_OK; }
  // The open got as far as the header table, even if it failed later.
  bool headerTableRead() const noexcept;
  // What the open read: the chain start from the fixed header, the rest only as far as the open
  // got (see headerTableRead()).
  const HeaderFields& header() const noexcept { return header_; }
  HostStreamBase& stream() noexcept { return stream_; }

  // The names in the font table, as the filter reports them (at most 30 bytes each), when the
  // header gives a font table and its block is found along the chain.
  std::vector<std::string> FontNames();
  // The text header (block 1 of the text stream), found along the chain as the filter finds it.
  std::optional<ScannedBlock> FindTextHeader();
  // The index tables of the text header whose header is at `textHeader`; nothing when no text
  // header of `streamId` is there.
  std::optional<TextIndex> ReadTextIndex(const ScannedBlock& textHeader, std::uint32_t streamId);

  // The block header at `position`; nothing when it lacks the magic (or the file ends there).
  std::optional<ProbedBlockHeader> ReadHeaderAt(std::int32_t position);
  // The file's length as the stream's Seek and Tell tell it; 0 when they fail.
  std::int64_t Length();
  // Every place in the first `length` bytes where a whole block header with the magic starts,
  // in file order.
  std::vector<ScannedBlock> ScanBlocks(std::int64_t length);
  // Decodes the block whose header is at `block.position` and hands its bytes to `take` in file
  // order, a window at a time, up to `maxBytes`. Encoded bytes at or after `encodedEnd` (the
  // next header, or the end of the file) are not the block's: the bytes decoded from them are
  // dropped, so a block that breaks off gives what it decoded before the break. `take` answers
  // false to stop early.
  DecodedExtent Decode(const ScannedBlock& block, std::int64_t encodedEnd, std::uint64_t maxBytes,
                       const std::function<bool(std::span<const std::uint8_t>)>& take);

 private:
  struct Storage;
  HostStreamBase& stream_;
  std::unique_ptr<Storage> storage_;
  HeaderFields header_;
};

}  // namespace jw::host
