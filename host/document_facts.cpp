#include "host/document_facts.h"

#include <algorithm>
#include <memory>

#include "filter/storage/block_io.h"
#include "filter/storage/document_storage.h"

namespace jw::host {
namespace {

// A font table entry is 40 decoded bytes; its name field holds 31 bytes, of which the filter
// reports 30, so the host reads the same 30.
constexpr int kFontEntrySize = 40;
constexpr int kFontNameOffset = 9;
constexpr int kFontNameReported = 30;
// Entries past the block's end read as 0xFF bytes; a count this large names no real table.
constexpr std::uint16_t kMaxFontsRead = 4096;

std::string ReadFontName(FileWindow& w, BlockReader& r) {
  SkipReaderBytes(w, r, kFontNameOffset);
  std::string name;
  bool ended = false;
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

}  // namespace

std::optional<DocumentFacts> ReadDocumentFacts(HostStreamBase& stream, bool damagedToo) {
  auto storage = std::make_unique<DocumentStorage>();
  const std::int32_t opened = OpenDocumentStorage(*storage, stream.handle());
  const bool damagedButRead = damagedToo && opened == JW_RESULT_DAMAGED && storage->headerTableRead;
  if (opened != JW_RESULT_OK && !damagedButRead) return std::nullopt;
  const DocumentFields& d = storage->document;
  DocumentFacts facts;
  facts.layoutVersion = d.documentVersion;
  facts.pageWidth = d.pageWidth;
  facts.leftMargin = d.leftMargin;
  facts.rightMargin = static_cast<std::int16_t>(static_cast<std::uint16_t>(d.pageWidth) -
                                                static_cast<std::uint16_t>(d.rightEdge));
  facts.defaultTabInterval = d.defaultTabInterval;

  FileWindow& w = storage->window;
  BlockReader& r = storage->tableReader;
  SetFilePosition(w, d.chainStart);
  if (storage->fonts.fontCount > 0 &&
      FindBlock(w, storage->header, storage->fonts.fontStreamId, 1, r) != -1) {
    const std::uint16_t count = std::min(storage->fonts.fontCount, kMaxFontsRead);
    for (std::uint16_t i = 0; i < count; ++i) facts.fontNames.push_back(ReadFontName(w, r));
  }
  return facts;
}

}  // namespace jw::host
