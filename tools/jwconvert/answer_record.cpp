/*
 * Packs the outcome of a conversion, and what follows the answer, into one binary record and
 * unpacks it again. EncodeAnswer writes a fixed header, the message and then optional extras,
 * whose sizes stand in the header. DecodeAnswer can be called on a buffer that is still filling:
 * an empty result means "wait for more" unless `garbled` is set, and a decoded answer says how
 * many bytes it took. The writing and reading halves must change together, since the record
 * carries no field names or version.
 */
#include "tools/jwconvert/answer_record.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/service/document_info.h"

namespace jw::jwconvert {
namespace {

// Both ends are the same program, so the record is in the machine's own byte order.
struct Header {
  // The value of an AfterAnswer; DecodeAnswer accepts just kGoOn and kEnd.
  char then;
  std::uint8_t error;         // 0: converted; otherwise 1 + the host::ErrorCategory
  std::uint8_t completeness;  // convert::Completeness
  std::uint8_t reserved;
  std::int32_t layoutVersion;
  std::uint64_t characters;
  std::uint64_t paragraphs;
  std::uint64_t pageBreaks;
  std::uint64_t trailingTextBytes;
  std::int32_t textBlocksRead;
  std::int32_t textBlocks;
  std::int32_t blocksUsed;
  std::int32_t blocksSkipped;
  std::int32_t textBlocksFormatted;
  std::uint32_t messageSize;  // the message's bytes follow the header
  std::uint32_t extrasSize;   // then, when there are any, the extras below
};
// 8 bytes up to layoutVersion, 32 of 64-bit counts and 28 of 32-bit fields make 68, padded to 72
// for alignment. A 32-bit field added at the end would fill the padding and pass this check
// unnoticed.
static_assert(sizeof(Header) == 72);

// Both limits bind both ends: EncodeAnswer keeps within them, so a larger size in a header can
// only be a garbled one.
constexpr std::uint32_t kMaxMessage = 1 << 20;
constexpr std::uint32_t kMaxExtras = 1 << 24;
// Counts on kIo being the last category: one added after it would make DecodeAnswer refuse its
// records until this is raised. The same holds for kSalvaged below.
constexpr std::uint8_t kMaxError = static_cast<std::uint8_t>(host::ErrorCategory::kIo) + 1;
constexpr std::uint8_t kMaxCompleteness =
    static_cast<std::uint8_t>(convert::Completeness::kSalvaged);

// What not every answer has: the kind of a file that is another format's, the warnings and the
// document's facts. Each string is its length (32 bits) and its bytes; a list is its length and
// its strings; the document's facts follow a presence byte. A few hundred bytes at most, and read
// with no parsing of text, since the parent reads one per document.
class ExtrasWriter {
 public:
  void Int(std::int32_t v) { Raw(&v, sizeof v); }
  void Text(std::string_view s) {
    Int(static_cast<std::int32_t>(s.size()));
    bytes_.append(s);
  }
  void List(const std::vector<std::string>& list) {
    Int(static_cast<std::int32_t>(list.size()));
    for (const std::string& s : list) Text(s);
  }
  std::string Take() { return std::move(bytes_); }

 private:
  void Raw(const void* p, std::size_t n) { bytes_.append(static_cast<const char*>(p), n); }
  std::string bytes_;
};

// Takes values off the front of a view, so the bytes must outlive the reader, while the strings it
// hands out are copies. Each read returns false when the bytes do not suffice, and may by then
// have consumed some of them or filled part of its result.
class ExtrasReader {
 public:
  explicit ExtrasReader(std::string_view bytes) : rest_(bytes) {}
  bool Int(std::int32_t& v) {
    if (rest_.size() < sizeof v) return false;
    // Copied and not cast, because a value after a string may lie at any address.
    std::memcpy(&v, rest_.data(), sizeof v);
    rest_.remove_prefix(sizeof v);
    return true;
  }
  bool Text(std::string& s) {
    std::int32_t size = 0;
    // The sign is tested before the cast, and the size against what is left, before anything is
    // copied.
    if (!Int(size) || size < 0 || static_cast<std::size_t>(size) > rest_.size()) return false;
    s.assign(rest_.substr(0, static_cast<std::size_t>(size)));
    rest_.remove_prefix(static_cast<std::size_t>(size));
    return true;
  }
  bool List(std::vector<std::string>& list) {
    std::int32_t count = 0;
    // Each string takes at least its length: a count beyond that is garbled, not a huge list.
    if (!Int(count) || count < 0 || static_cast<std::size_t>(count) > rest_.size() / 4)
      return false;
    // With 40 bytes left the count is at most 10, so the size of the record bounds this
    // allocation.
    list.resize(static_cast<std::size_t>(count));
    for (std::string& s : list)
      if (!Text(s)) return false;
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The order of the writes is the format, and DecodeExtras must read in the same order. With
// nothing to tell, the extras are empty and the record ends with its message.
std::string EncodeExtras(const convert::Outcome& outcome) {
  if (outcome.looksLike.empty() && outcome.warnings.empty() && !outcome.document) return {};
  ExtrasWriter w;
  w.Text(outcome.looksLike);
  w.List(outcome.warnings);
  w.Int(outcome.document ? 1 : 0);
  if (const auto& d = outcome.document) {
    w.Int(d->layoutVersion);
    w.Int(d->pageWidth);
    w.Int(d->leftMargin);
    w.Int(d->rightMargin);
    w.Int(d->defaultTabInterval);
    w.List(d->fonts);
  }
  return w.Take();
}

// Fills the outcome as it reads, so after a false return it may be half filled and must be
// dropped, as DecodeAnswer does. Empty input is valid and leaves the outcome untouched.
bool DecodeExtras(std::string_view bytes, convert::Outcome& outcome) {
  if (bytes.empty()) return true;
  ExtrasReader r(bytes);
  std::int32_t hasDocument = 0;
  if (!r.Text(outcome.looksLike) || !r.List(outcome.warnings) || !r.Int(hasDocument)) return false;
  // The presence byte's place is taken by a 32-bit number here, and any value but 0 or 1 means a
  // garbled record.
  if (hasDocument == 1) {
    convert::DocumentInfo& d = outcome.document.emplace();
    std::int32_t layoutVersion = 0;
    if (!r.Int(layoutVersion) || !r.Int(d.pageWidth) || !r.Int(d.leftMargin) ||
        !r.Int(d.rightMargin) || !r.Int(d.defaultTabInterval) || !r.List(d.fonts))
      return false;
    d.layoutVersion = layoutVersion;
  } else if (hasDocument != 0) {
    return false;
  }
  // Bytes left over mean that the two ends disagree on the layout, so they count as an error too.
  return r.AtEnd();
}

}  // namespace

std::string EncodeAnswer(const convert::Outcome& outcome, AfterAnswer then) {
  Header header{};
  header.then = static_cast<char>(then);
  // Shifted by one to keep 0 for "no error": the category with value 0 travels as 1.
  header.error = outcome.error ? static_cast<std::uint8_t>(*outcome.error) + 1 : 0;
  header.completeness = static_cast<std::uint8_t>(outcome.completeness);
  header.layoutVersion = outcome.layoutVersion;
  header.characters = outcome.characters;
  header.paragraphs = outcome.paragraphs;
  header.pageBreaks = outcome.pageBreaks;
  header.trailingTextBytes = outcome.trailingTextBytes;
  header.textBlocksRead = outcome.textBlocksRead;
  header.textBlocks = outcome.textBlocks;
  header.blocksUsed = outcome.blocksUsed;
  header.blocksSkipped = outcome.blocksSkipped;
  header.textBlocksFormatted = outcome.textBlocksFormatted;
  const std::string_view message =
      std::string_view(outcome.message).substr(0, std::size_t{kMaxMessage});
  std::string extras = EncodeExtras(outcome);
  // Dropped whole, because cut extras would not decode; the rest of the answer still gets through.
  if (extras.size() > kMaxExtras) extras.clear();
  header.messageSize = static_cast<std::uint32_t>(message.size());
  header.extrasSize = static_cast<std::uint32_t>(extras.size());
  std::string record(sizeof header, '\0');
  std::memcpy(record.data(), &header, sizeof header);
  record += message;
  record += extras;
  return record;
}

// `garbled` is set on each call and tells the two empty results apart: false asks for more bytes,
// true means that no further bytes can help.
std::optional<DecodedAnswer> DecodeAnswer(std::string_view bytes, bool& garbled) {
  garbled = false;
  if (bytes.size() < sizeof(Header)) return std::nullopt;
  Header header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  const bool knownThen = header.then == static_cast<char>(AfterAnswer::kGoOn) ||
                         header.then == static_cast<char>(AfterAnswer::kEnd);
  // Checked before the length of the input, or a nonsense size would keep the caller waiting for
  // bytes that never come.
  if (!knownThen || header.error > kMaxError || header.completeness > kMaxCompleteness ||
      header.messageSize > kMaxMessage || header.extrasSize > kMaxExtras) {
    garbled = true;
    return std::nullopt;
  }
  // Cannot overflow: the limits checked above keep the sum below 18 million.
  const std::size_t size = sizeof header + header.messageSize + header.extrasSize;
  if (bytes.size() < size) return std::nullopt;
  DecodedAnswer answer;
  answer.then = static_cast<AfterAnswer>(header.then);
  convert::Outcome& o = answer.outcome;
  if (header.error != 0) o.error = static_cast<host::ErrorCategory>(header.error - 1);
  o.completeness = static_cast<convert::Completeness>(header.completeness);
  o.layoutVersion = header.layoutVersion;
  o.characters = header.characters;
  o.paragraphs = header.paragraphs;
  o.pageBreaks = header.pageBreaks;
  o.trailingTextBytes = header.trailingTextBytes;
  o.textBlocksRead = header.textBlocksRead;
  o.textBlocks = header.textBlocks;
  o.blocksUsed = header.blocksUsed;
  o.blocksSkipped = header.blocksSkipped;
  o.textBlocksFormatted = header.textBlocksFormatted;
  o.message.assign(bytes.substr(sizeof header, header.messageSize));
  // All the bytes the header announced are here, so a failure now is garbling and not a lack of
  // data.
  if (!DecodeExtras(bytes.substr(sizeof header + header.messageSize, header.extrasSize), o)) {
    garbled = true;
    return std::nullopt;
  }
  // A 10-byte message without extras gives 72 + 10 = 82; any bytes after that are ignored here and
  // left to the caller.
  answer.size = size;
  return answer;
}

}  // namespace jw::jwconvert
