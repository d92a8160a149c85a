#include "host/salvage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "host/document_probe.h"
#include "host/text_extent.h"

namespace jw::host {
namespace {

constexpr std::uint8_t kParagraphEnd = 13;
constexpr std::uint8_t kFirstPrintable = 32;
// Enough of a block to tell text from records.
constexpr std::size_t kSampleSize = 2048;
// Text is mostly printable; records are mostly small run lengths and zero value bytes.
constexpr double kTextPrintableShare = 0.6;
// The filter's default paragraph format, which the salvaged text is set in.
constexpr std::int32_t kDefaultLeading = 2;
constexpr std::int32_t kDefaultLineHeight = 240;
constexpr std::uint16_t kDefaultCharHeight = 24;

using BlockKey = std::pair<std::uint32_t, std::uint16_t>;  // stream id, block number

struct FoundBlock {
  ScannedBlock block;
  std::int64_t encodedEnd = 0;  // where the next header found starts
};

class Salvager {
 public:
  Salvager(DocumentProbe& probe, EventSink& sink, const SalvageLimits& limits,
           const SalvageResume* resume)
      : probe_(probe), sink_(sink), limits_(limits), resume_(resume), resumed_(resume == nullptr) {}

  SalvageReport Run() {
    const std::int64_t length = probe_.Length();
    const std::vector<ScannedBlock> scanned = probe_.ScanBlocks(length);
    // What the document's own header still says, when it opens.
    const HeaderFields* header = probe_.opened() ? &probe_.header() : nullptr;
    GroupBlocks(scanned, length, header ? header->chainStart : -1);
    const auto textStream = ChooseTextStream(header);
    if (!textStream) return report_;
    const std::vector<const FoundBlock*> text = TextBlocks(*textStream);
    if (text.empty()) return report_;
    std::vector<FontInfoCopy> fonts;
    if (header && header->fontStreamId) fonts = Fonts(*header->fontStreamId, header->fontCount);
    Emit(text, fonts, header ? header->initialFontId : 0);
    report_.blocksSkipped = static_cast<int>(scanned.size()) - report_.blocksUsed;
    return report_;
  }

 private:
  struct FontInfoCopy {
    std::uint16_t family;
    std::string name;
  };

  // One block per stream and number: of two headers that claim the same, the one the chain
  // leads to, else the first in the file.
  void GroupBlocks(const std::vector<ScannedBlock>& scanned, std::int64_t length,
                   std::int32_t chainStart) {
    std::set<std::int32_t> linked;
    if (chainStart >= 0) linked.insert(chainStart);
    for (const auto& b : scanned) linked.insert(b.header.nextBlock);
    for (std::size_t i = 0; i < scanned.size(); ++i) {
      FoundBlock found{scanned[i], i + 1 < scanned.size() ? scanned[i + 1].position : length};
      const BlockKey key{scanned[i].header.streamId, scanned[i].header.blockNumber};
      auto [it, fresh] = blocks_.emplace(key, found);
      if (!fresh && !linked.contains(it->second.block.position) &&
          linked.contains(found.block.position))
        it->second = found;
    }
  }

  const FoundBlock* Find(std::uint32_t stream, std::uint16_t number) const {
    const auto it = blocks_.find({stream, number});
    return it == blocks_.end() ? nullptr : &it->second;
  }

  // Decodes a whole block into memory, for the small ones.
  std::vector<std::uint8_t> DecodeSmall(const FoundBlock& b, std::size_t most) {
    std::vector<std::uint8_t> bytes;
    probe_.Decode(b.block, b.encodedEnd, most, [&](std::span<const std::uint8_t> s) {
      bytes.insert(bytes.end(), s.begin(), s.end());
      return true;
    });
    return bytes;
  }

  // The document header's text stream; else the one a surviving header table names; else the
  // stream with the most blocks.
  std::optional<std::uint32_t> ChooseTextStream(const HeaderFields* header) {
    std::map<std::uint32_t, int> counts;
    for (const auto& [key, b] : blocks_) ++counts[key.first];
    if (header && counts.contains(header->textStreamId)) return header->textStreamId;
    for (const auto& [key, b] : blocks_) {
      if (key.second != 1) continue;
      const auto id =
          HeaderTableTextStreamId(DecodeSmall(b, HeaderTableBytesThroughTextStreamId()));
      if (id && *id != key.first && counts.contains(*id) && counts[*id] > 1) return id;
    }
    std::optional<std::uint32_t> most;
    for (const auto& [id, n] : counts)
      if (!most || n > counts[*most]) most = id;
    return most;
  }

  std::vector<const FoundBlock*> TextBlocks(std::uint32_t textStream) {
    if (auto listed = ListedTextBlocks(textStream)) return *listed;
    report_.orderInferred = true;
    std::vector<const FoundBlock*> text;
    for (const auto& [key, b] : blocks_) {
      if (key.first != textStream || key.second == 1) continue;
      if (LooksLikeText(b)) text.push_back(&b);
    }
    // The map is ordered by stream and number, so these are in block-number order.
    return text;
  }

  // The text blocks the text header lists, in its order; nothing when it is lost or lists none
  // that were found.
  std::optional<std::vector<const FoundBlock*>> ListedTextBlocks(std::uint32_t textStream) {
    const FoundBlock* header = Find(textStream, 1);
    if (header == nullptr) return std::nullopt;
    const auto index = probe_.ReadTextIndex(header->block, textStream);
    if (!index || index->textBlockCount <= 0) return std::nullopt;
    const std::set<std::uint16_t> records(index->recordBlocks.begin(), index->recordBlocks.end());
    // A number both tables list is a damaged entry: which of the two it is, its content tells.
    std::vector<const FoundBlock*> text;
    std::set<std::uint16_t> listed;
    for (const std::uint16_t number : index->textBlocks) {
      const FoundBlock* b = Find(textStream, number);
      if (b == nullptr || number == 1 || !listed.insert(number).second) continue;
      if (records.contains(number) && !LooksLikeText(*b)) continue;
      text.push_back(b);
    }
    if (text.empty()) return std::nullopt;
    AddUnlisted(textStream, listed, records, text);
    report_.textBlocksExpected = index->textBlockCount;
    ++report_.blocksUsed;  // the text header
    return text;
  }

  // A text block that neither table lists (its entry is damaged) still holds text: it goes in
  // among the listed ones by its block number.
  void AddUnlisted(std::uint32_t textStream, const std::set<std::uint16_t>& listed,
                   const std::set<std::uint16_t>& records, std::vector<const FoundBlock*>& text) {
    // Iterator algorithms, and the key named outside the structured binding: the WebAssembly
    // build's compiler and library take no ranges algorithms and no captured bindings.
    for (const auto& entry : blocks_) {
      const auto& key = entry.first;
      const FoundBlock& b = entry.second;
      if (key.first != textStream || key.second == 1 || listed.contains(key.second) ||
          records.contains(key.second) || !LooksLikeText(b))
        continue;
      const std::uint16_t number = key.second;
      const auto later = std::find_if(text.begin(), text.end(), [number](const FoundBlock* t) {
        return t->block.header.blockNumber > number;
      });
      text.insert(later, &b);
    }
  }

  bool LooksLikeText(const FoundBlock& b) {
    const auto sample = DecodeSmall(b, kSampleSize);
    if (sample.empty()) return false;
    const auto printable = std::count_if(sample.begin(), sample.end(), [](std::uint8_t c) {
      return c >= kFirstPrintable || c == kParagraphEnd;
    });
    return static_cast<double>(printable) >=
           kTextPrintableShare * static_cast<double>(sample.size());
  }

  std::vector<FontInfoCopy> Fonts(std::uint32_t fontStream, std::uint16_t count) {
    std::vector<FontInfoCopy> fonts;
    const FoundBlock* b = Find(fontStream, 1);
    if (b == nullptr || count == 0) return fonts;
    for (FontEntryFacts& font : ParseFontTable(DecodeSmall(*b, FontTableBytes(count))))
      fonts.push_back({font.family, std::move(font.name)});
    if (!fonts.empty()) {
      report_.fontTable = true;
      ++report_.blocksUsed;
    }
    return fonts;
  }

  void Emit(const std::vector<const FoundBlock*>& text, const std::vector<FontInfoCopy>& fonts,
            std::uint16_t initialFontId) {
    if (resume_ == nullptr) {
      sink_.SectionStart(0, 0, 0);
      sink_.BeginFontTable();
      for (std::size_t i = 0; i < fonts.size(); ++i)
        sink_.FontEntry({static_cast<std::uint16_t>(i), fonts[i].family, fonts[i].name});
      sink_.EndFontTable();
      PlainCharacters(initialFontId);
      DefaultParagraphFormat();
    } else {
      report_.blocksUsed += resume_->recordBlocksRead;
      // The filter's reading delivered the first `characters` printable bytes of the text; the
      // bytes are counted off here, so that none of them comes twice.
      charactersToPass_ = resume_->characters;
      dropParagraphEnd_ = resume_->paragraphEnded;
      if (charactersToPass_ == 0) Resume(initialFontId);
    }
    std::uint64_t decoded = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const FoundBlock* b = text[i];
      if (Stopped(decoded)) break;
      std::uint64_t zeros = 0;
      bool zeroed = false;
      const auto take = [&](std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t c : bytes) {
          zeros = c == 0 ? zeros + 1 : 0;
          zeroed = zeroed || zeros >= kLongZeroRun;
          TakeTextByte(c, static_cast<int>(i) + 1, initialFontId);
        }
        return !(limits_.stopRequested && limits_.stopRequested());
      };
      const DecodedExtent extent =
          probe_.Decode(b->block, b->encodedEnd, limits_.maxDecodedBytes - decoded, take);
      decoded += extent.bytes;
      if (extent.brokeOff) ++report_.brokenBlocks;
      if (zeroed) ++report_.zeroedBlocks;
      ++report_.textBlocks;
      ++report_.blocksUsed;
    }
    Stopped(decoded);
    if (!report_.stopped) sink_.Break(BreakKind::kEndOfDocument);
  }

  // One byte of text block `block` (counted from 1 in text order).
  void TakeTextByte(std::uint8_t c, int block, std::uint16_t initialFontId) {
    if (!resumed_) {
      if (c >= kFirstPrintable && --charactersToPass_ == 0) {
        report_.formattedTextBlocks = block;
        Resume(initialFontId);
      }
    } else if (c == kParagraphEnd) {
      EndParagraph();
    } else if (c >= kFirstPrintable) {
      dropParagraphEnd_ = false;
      sink_.Character(c);
      ++report_.characters;
    }
  }

  // Where the filter's reading stopped: what follows is plain, in the default formatting.
  void Resume(std::uint16_t initialFontId) {
    resumed_ = true;
    for (const Attribute a : resume_->attributesOn) sink_.AttributeChanged(a, false);
    PlainCharacters(initialFontId);
    if (dropParagraphEnd_)
      DefaultParagraphFormat();
    else
      formatDue_ = true;
  }

  void EndParagraph() {
    // The paragraph end the filter's reading took already.
    if (dropParagraphEnd_) {
      dropParagraphEnd_ = false;
      return;
    }
    sink_.Break(BreakKind::kParagraph);
    if (formatDue_) {
      formatDue_ = false;
      DefaultParagraphFormat();
    }
  }

  void PlainCharacters(std::uint16_t initialFontId) {
    sink_.CharHeight(kDefaultCharHeight);
    sink_.Font(initialFontId);
  }

  void DefaultParagraphFormat() {
    sink_.Indents(0, 0, 0);
    sink_.AlignmentChanged(Alignment::kLeft);
    sink_.ParagraphSpacing(kDefaultLeading, kDefaultLineHeight, 0, 0);
    sink_.BeginTabStops();
    sink_.EndTabStops();
  }

  bool Stopped(std::uint64_t decoded) {
    if (decoded >= limits_.maxDecodedBytes || (limits_.stopRequested && limits_.stopRequested()))
      report_.stopped = true;
    return report_.stopped;
  }

  DocumentProbe& probe_;
  EventSink& sink_;
  const SalvageLimits& limits_;
  const SalvageResume* resume_;
  // Resumed: printable bytes still to count off, whether the text has reached the point where
  // the filter's reading stopped, and the paragraph end that reading took.
  std::uint64_t charactersToPass_ = 0;
  bool resumed_;
  bool dropParagraphEnd_ = false;
  bool formatDue_ = false;
  std::map<BlockKey, FoundBlock> blocks_;
  SalvageReport report_;
};

}  // namespace

SalvageReport Salvage(DocumentProbe& probe, EventSink& sink, const SalvageLimits& limits,
                      const SalvageResume* resume) {
  return Salvager(probe, sink, limits, resume).Run();
}

SalvageReport Salvage(HostStreamBase& stream, EventSink& sink, const SalvageLimits& limits,
                      const SalvageResume* resume) {
  DocumentProbe probe(stream);
  return Salvager(probe, sink, limits, resume).Run();
}

}  // namespace jw::host
