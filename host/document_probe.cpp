/*
 * Opens a document with the filter's own storage code and answers the host's questions about its
 * header, fonts, blocks and text index. The constructor runs the open once and keeps its result
 * beside a copy of the header fields. The methods that read the file share one file window, so
 * each sets the position it needs first and leaves it moved. FindTextHeader yields the block that
 * ReadTextIndex takes, and ScanBlocks yields blocks for Decode. The free functions work without a
 * probe, on bytes or a stream the caller supplies.
 */
#include "host/document_probe.h"

#include <algorithm>
#include <cstring>

#include "filter/storage/block_io.h"
#include "filter/storage/document_storage.h"
#include "filter/storage/file_io.h"
#include "filter/storage/font_entry.h"
#include "filter/storage/stream_position.h"
#include "filter/storage/text_header.h"

namespace jw::host {
namespace {

static_assert(kBlockHeaderBytes == kBlockHeaderSize);
static_assert(kRunEscapeByte == kRunEscape);

// File positions are signed 32-bit numbers here; Length and ScanBlocks clamp to this, which keeps
// the scan's narrowing cast exact.
constexpr std::int64_t kLargestPosition = 0x7FFFFFFF;
// Entries past the block's end read as 0xFF bytes; a count this large names no real table.
constexpr std::uint16_t kMaxFontsRead = 4096;

// The result is filled by position, so this order must match the fields of ProbedBlockHeader.
ProbedBlockHeader FromStorage(const BlockHeader& h) {
  return {h.nextBlock, h.streamId, h.flags, h.blockNumber, h.decodedLength};
}

// The filter reports 30 of the 31 bytes of a name field, so the host reads the same 30.
std::string ReadFontName(FileWindow& w, BlockReader& r) {
  SkipReaderBytes(w, r, kFontNameOffset);
  std::string name;
  bool ended = false;
  // Reads on to the entry's last byte even after the name has ended, because the next call expects
  // the reader at the start of the next entry.
  for (int k = 0; k < kFontEntrySize - kFontNameOffset; ++k) {
    const int b = ReaderGetByte(w, r) & 0xFF;
    if (k >= kFontNameReported || ended) continue;
    if (b == 0)
      ended = true;
    else
      name.push_back(static_cast<char>(b));
  }
  return name;
}

// What a reader needs to repeat a decode. The repeat count and byte belong to it because a run can
// be cut by a full window. The window's contents are not kept, so after a Restore they must be
// decoded again.
struct DecoderSnapshot {
  std::int32_t filePosition;
  std::int32_t remaining;
  std::int32_t repeatCount;
  std::uint8_t repeatByte;
};

DecoderSnapshot Snapshot(const BlockReader& r) {
  return {r.filePosition, r.remaining, r.repeatCount, r.repeatByte};
}

void Restore(BlockReader& r, const DecoderSnapshot& s) {
  r.filePosition = s.filePosition;
  r.remaining = s.remaining;
  r.repeatCount = s.repeatCount;
  r.repeatByte = s.repeatByte;
}

// One decode of the reader's window from its own file position. False when the decode took an
// encoded byte that is not the block's: past `encodedEnd`, or past the end of the data.
bool DecodeWindow(FileWindow& w, BlockReader& r, std::int64_t encodedEnd, std::int16_t& count) {
  SetFilePosition(w, r.filePosition);
  count = DecodeBlockBytes(w, r);
  // encodedEnd is exclusive: a reader that stops exactly there has stayed in the block. On false,
  // count is still set, but the window may hold bytes that are not the block's.
  return !FileWindowRanDry(w) && r.filePosition <= encodedEnd;
}

}  // namespace

const std::array<std::uint8_t, 4> kBlockMagicBytes = {
    static_cast<std::uint8_t>(kBlockMagic), static_cast<std::uint8_t>(kBlockMagic >> 8),
    static_cast<std::uint8_t>(kBlockMagic >> 16), static_cast<std::uint8_t>(kBlockMagic >> 24)};

std::size_t FontTableBytes(std::uint16_t count) {
  return static_cast<std::size_t>(count) * kFontEntrySize;
}

// An incomplete entry at the end is dropped. A name stops at its first zero byte or, without one,
// at kFontNameReported bytes.
std::vector<FontEntryFacts> ParseFontTable(std::span<const std::uint8_t> bytes) {
  std::vector<FontEntryFacts> fonts;
  for (std::size_t at = 0; at + kFontEntrySize <= bytes.size(); at += kFontEntrySize) {
    const auto* name = reinterpret_cast<const char*>(bytes.data() + at + kFontNameOffset);
    fonts.push_back({static_cast<std::uint16_t>(kFontFamilyBase | bytes[at + kFontCodeOffset]),
                     std::string(name, strnlen(name, kFontNameReported))});
  }
  return fonts;
}

std::size_t HeaderTableBytesThroughTextStreamId() {
  return static_cast<std::size_t>(kTableTextStreamIdOffset) + 4;
}

std::optional<std::uint32_t> HeaderTableTextStreamId(std::span<const std::uint8_t> bytes) {
  const auto at = static_cast<std::size_t>(kTableTextStreamIdOffset);
  if (bytes.size() < at + 4) return std::nullopt;
  std::uint32_t id = 0;
  // Little-endian, built from the highest byte down: 78 56 34 12 becomes 0x12, 0x1234, 0x123456
  // and then 0x12345678.
  for (int i = 3; i >= 0; --i) id = (id << 8) | bytes[at + static_cast<std::size_t>(i)];
  return id;
}

PositionFacts ReadPositionFacts(std::span<const std::uint8_t, JW_POSITION_SIZE> saved) {
  // The position record is this project's own filter's, so its layout is known here.
  static_assert(sizeof(StreamPosition) == JW_POSITION_SIZE);
  // Copied rather than cast, since the saved bytes need not be aligned for a StreamPosition.
  StreamPosition position;
  std::memcpy(&position, saved.data(), sizeof position);
  // The record stream's end leaves its end-of-block record in force, and a run that no record
  // can have: every byte handled after it counts down from the largest one.
  constexpr std::uint16_t kEndOfRecordBlock = 0xFFFE;
  constexpr std::uint32_t kRunAfterRecords = 0xFFFFFFFFu;
  PositionFacts facts;
  facts.textBlock = position.textBlockNumber;
  facts.recordBlock = position.recordBlockNumber;
  facts.textOffset = position.textOffset;
  facts.recordsRanOut = position.recordType >= kEndOfRecordBlock;
  // True after exactly one such byte: 0xFFFFFFFE matches, while 0xFFFFFFFF (none yet) and
  // 0xFFFFFFFD (two) do not.
  facts.byteAfterRecords = facts.recordsRanOut && position.runCharsLeft == kRunAfterRecords - 1;
  return facts;
}

// Reads just the version byte, so an answer does not mean that the document opens; -1 when the
// stream has no byte there.
int LayoutVersion(HostStreamBase& stream) {
  const auto version = stream.ByteAt(static_cast<std::uint32_t>(kHeaderVersionOffset));
  return version ? *version : -1;
}

// The storage holds its windows inline and points into itself, so it stays in one place.
struct DocumentProbe::Storage {
  DocumentStorage s{};
  std::int32_t opened = JW_RESULT_FAILED;
};

DocumentProbe::DocumentProbe(HostStreamBase& stream)
    : stream_(stream), storage_(std::make_unique<Storage>()) {
  DocumentStorage& s = storage_->s;
  storage_->opened = OpenDocumentStorage(s, stream.handle());
  // The fields are copied whatever the open returned, so callers must consult openResult and
  // headerTableRead before relying on them.
  const DocumentFields& d = s.document;
  header_.layoutVersion = d.documentVersion;
  header_.pageWidth = d.pageWidth;
  header_.leftMargin = d.leftMargin;
  // The document stores the right edge, not the margin: width 12240 and edge 10800 give 1440. The
  // difference is cut to 16 bits, so width 30000 and edge -30000 give -5536.
  header_.rightMargin = static_cast<std::int16_t>(static_cast<std::uint16_t>(d.pageWidth) -
                                                  static_cast<std::uint16_t>(d.rightEdge));
  header_.defaultTabInterval = d.defaultTabInterval;
  header_.chainStart = d.chainStart;
  header_.textStreamId = d.textStreamId;
  // Version 0 documents have no font table, so their font fields keep the defaults.
  if (d.documentVersion > 0) {
    header_.fontStreamId = s.fonts.fontStreamId;
    header_.fontCount = s.fonts.fontCount;
    header_.initialFontId = s.initialFontId;
  }
}

// Defined here because unique_ptr needs the complete Storage type to destroy it.
DocumentProbe::~DocumentProbe() = default;

std::int32_t DocumentProbe::openResult() const noexcept { return storage_->opened; }

bool DocumentProbe::headerTableRead() const noexcept { return storage_->s.headerTableRead; }

std::vector<std::string> DocumentProbe::FontNames() {
  DocumentStorage& s = storage_->s;
  std::vector<std::string> names;
  SetFilePosition(s.window, s.document.chainStart);
  if (s.fonts.fontCount > 0 &&
      FindBlock(s.window, s.header, s.fonts.fontStreamId, 1, s.tableReader) != -1) {
    const std::uint16_t count = std::min(s.fonts.fontCount, kMaxFontsRead);
    for (std::uint16_t i = 0; i < count; ++i)
      names.push_back(ReadFontName(s.window, s.tableReader));
  }
  return names;
}

std::optional<ScannedBlock> DocumentProbe::FindTextHeader() {
  DocumentStorage& s = storage_->s;
  SetFilePosition(s.window, s.document.chainStart);
  const std::int32_t at = FindBlock(s.window, s.header, s.document.textStreamId, 1, s.tableReader);
  if (at == -1) return std::nullopt;
  return ScannedBlock{at, FromStorage(s.header)};
}

std::optional<TextIndex> DocumentProbe::ReadTextIndex(const ScannedBlock& textHeader,
                                                      std::uint32_t streamId) {
  FileWindow& w = storage_->s.window;
  // A reader of its own leaves the storage's table reader as it was; only the file window is
  // shared.
  BlockReader r{};
  BlockReaderState state{};
  std::uint8_t window[kTableWindowSize];
  BindReader(r, state, window, kTableWindowSize);
  BlockHeader h{};
  SetFilePosition(w, textHeader.position);
  // FindBlock searches onward from the given position, so a match further along is another block
  // and is refused too.
  if (FindBlock(w, h, streamId, 1, r) != textHeader.position) return std::nullopt;
  const TextHeaderFields t = ReadTextHeaderFields(w, r);
  TextIndex index;
  index.textBlockCount = t.textBlockCount;
  index.recordBlockCount = t.recordBlockCount;
  for (int k = 0; k < t.textBlockCount; ++k)
    index.textBlocks.push_back(ReadIndexEntry(w, r, t.textIndexOffset, k).blockNumber);
  for (int k = 0; k < t.recordBlockCount; ++k)
    index.recordBlocks.push_back(ReadIndexEntry(w, r, t.recordIndexOffset, k).blockNumber);
  return index;
}

std::optional<ProbedBlockHeader> DocumentProbe::ReadHeaderAt(std::int32_t position) {
  DocumentStorage& s = storage_->s;
  SetFilePosition(s.window, position);
  BlockHeader h{};
  if (ReadBlockHeader(s.window, h) != 1) return std::nullopt;
  return FromStorage(h);
}

std::int64_t DocumentProbe::Length() {
  FileWindow& w = storage_->s.window;
  if (SeekFile(w, 0, 2) != 0) return 0;
  const std::int32_t end = CurrentFilePosition(w);
  SetFilePosition(w, 0);
  // A negative position is taken as a length beyond 31 bits, and the largest position stands in
  // for it.
  return end < 0 ? kLargestPosition : end;
}

std::vector<ScannedBlock> DocumentProbe::ScanBlocks(std::int64_t length) {
  FileWindow& w = storage_->s.window;
  std::vector<ScannedBlock> found;
  length = std::min(length, kLargestPosition);
  SetFilePosition(w, 0);
  std::uint32_t last4 = 0;
  for (std::int64_t next = 0; next < length;) {
    const int b = FileGetByte(w);
    if (b < 0) break;
    ++next;
    // Little-endian: the byte read last is the magic's most significant.
    last4 = (last4 >> 8) | (static_cast<std::uint32_t>(b) << 24);
    // Before four bytes have been read, last4 still contains zeros that did not come from the
    // file.
    if (next < 4 || last4 != kBlockMagic) continue;
    const auto at = static_cast<std::int32_t>(next - 4);
    // Any later header would end even further out, so the scan can stop here.
    if (at + kBlockHeaderSize > length) break;
    SetFilePosition(w, at);
    BlockHeader h{};
    if (ReadBlockHeader(w, h) == 1) found.push_back({at, FromStorage(h)});
    // Goes on right after the magic, not after the header or the block, so a magic inside either
    // is found as well: one at 100 resumes the scan at 104.
    SetFilePosition(w, static_cast<std::int32_t>(next));
  }
  return found;
}

// Hands the block's decoded bytes to take, window by window, until the block ends, maxBytes is
// reached or take returns false. The span points into a local buffer that is reused, so take must
// copy what it wants to keep. Bytes that take refuses are counted in the extent.
DecodedExtent DocumentProbe::Decode(
    const ScannedBlock& block, std::int64_t encodedEnd, std::uint64_t maxBytes,
    const std::function<bool(std::span<const std::uint8_t>)>& take) {
  FileWindow& w = storage_->s.window;
  DecodedExtent extent;
  BlockReader r{};
  BlockReaderState state{};
  std::uint8_t window[kTextWindowSize];
  BindReader(r, state, window, kTextWindowSize);
  BlockHeader h{};
  // A search for the block's own stream and number from its header finds it there at once and
  // primes the reader as every block is primed.
  SetFilePosition(w, block.position);
  if (FindBlock(w, h, block.header.streamId, block.header.blockNumber, r) != block.position)
    return extent;
  while (extent.bytes < maxBytes && r.remaining > 0) {
    const DecoderSnapshot before = Snapshot(r);
    std::int16_t n = 0;
    if (!DecodeWindow(w, r, encodedEnd, n)) {
      // Decode that window again a byte at a time and keep the bytes that lie in the block.
      Restore(r, before);
      // With room for one byte per decode, the loop stops at the first byte that needs data from
      // outside: if that is the 200th of the window, 199 are still delivered.
      r.capacity = 1;
      std::uint8_t one = 0;
      while (extent.bytes < maxBytes && r.remaining > 0) {
        r.window = &one;
        std::int16_t got = 0;
        if (!DecodeWindow(w, r, encodedEnd, got) || got == 0) break;
        ++extent.bytes;
        if (!take({&one, 1})) return extent;
      }
      extent.brokeOff = true;
      return extent;
    }
    // Nothing decoded means no progress, and repeating it could loop forever.
    if (n <= 0) break;
    // The last window is cut to the limit: with 1000 allowed and 600 sent, 400 of 512 bytes are
    // kept.
    const auto keep = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(n), maxBytes - extent.bytes));
    extent.bytes += keep;
    if (!take({window, keep})) return extent;
  }
  return extent;
}

}  // namespace jw::host
