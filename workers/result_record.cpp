/*
 * Packs the outcome of one conversion into a single string of bytes and unpacks it again. Encoding
 * fills a fixed header, then appends the message and the optional extras, whose lengths the header
 * carries. Decoding checks the header's codes and lengths against the payload before it reads
 * anything behind the header, then hands the tail to the extras reader. The two directions share
 * no state, only the layout, so a field added, removed or moved on one side needs the same change
 * on the other.
 */
#include "workers/result_record.h"

#include <cstdint>
#include <cstring>

#include "convert/service/document_info.h"
#include "workers/wire_fields.h"

namespace jw::workers {
namespace {

// Copied to and from the record as raw memory, so the members run from widest to narrowest and
// leave no padding: 4 * 8 + 9 * 4 + 1 + 1 + 2 = 72 bytes.
struct Header {
  std::uint64_t characters;
  std::uint64_t paragraphs;
  std::uint64_t pageBreaks;
  std::uint64_t trailingTextBytes;
  std::int32_t layoutVersion;
  std::int32_t textBlocksRead;
  std::int32_t textBlocks;
  std::int32_t blocksUsed;
  std::int32_t blocksSkipped;
  std::int32_t textBlocksFormatted;
  std::int32_t systemError;
  std::uint32_t messageSize;  // the message's bytes follow the header
  std::uint32_t extrasSize;   // then, when there are any, the extras
  std::uint8_t error;         // 0: converted; otherwise 1 + the host::ErrorCategory
  std::uint8_t completeness;  // convert::Completeness
  std::uint16_t reserved;
};
// Stops the build when the size changes; swapping two members of equal width passes unnoticed.
static_assert(sizeof(Header) == 72);

// The encoder keeps within both limits and the decoder refuses a header that exceeds them.
constexpr std::uint32_t kMaxMessage = 1 << 20;
constexpr std::uint32_t kMaxExtras = 1 << 24;
// The highest codes the decoder accepts: an enumerator numbered above kIo or kSalvaged would get
// its whole record refused.
constexpr std::uint8_t kMaxError = static_cast<std::uint8_t>(host::ErrorCategory::kIo) + 1;
constexpr std::uint8_t kMaxCompleteness =
    static_cast<std::uint8_t>(convert::Completeness::kSalvaged);

// What not every outcome has: the kind of a file that is another format's, the warnings, the
// document's facts and its file's time (each after a presence number) and the path.
std::string EncodeExtras(const convert::Outcome& o, std::string_view path) {
  // With nothing to say the extras take no bytes at all, which DecodeExtras reads as everything
  // absent.
  if (o.looksLike.empty() && o.warnings.empty() && !o.document && !o.modified && path.empty())
    return {};
  FieldWriter w;
  w.Bytes(o.looksLike);
  w.List(o.warnings);
  w.Number(o.document ? 1 : 0);
  if (const auto& d = o.document) {
    w.Signed(d->layoutVersion);
    w.Signed(d->pageWidth);
    w.Signed(d->leftMargin);
    w.Signed(d->rightMargin);
    w.Signed(d->defaultTabInterval);
    w.List(d->fonts);
  }
  w.Number(o.modified ? 1 : 0);
  if (const auto& m = o.modified) {
    w.Signed(m->seconds);
    w.Number(m->nanoseconds);
  }
  w.Bytes(path);
  return w.Take();
}

// Reads in exactly the order EncodeExtras writes. On false, `result` may be partly filled, and
// DecodeResult drops it.
bool DecodeExtras(std::string_view bytes, ResultRecord& result) {
  if (bytes.empty()) return true;
  convert::Outcome& o = result.outcome;
  FieldReader r(bytes);
  o.looksLike = r.Bytes();
  o.warnings = r.List();
  // A reader that has failed gives 0 here, which passes for "absent"; the check at the end still
  // catches it.
  const std::uint64_t hasDocument = r.Number();
  if (hasDocument == 1) {
    convert::DocumentInfo& d = o.document.emplace();
    d.layoutVersion = static_cast<int>(r.Signed());
    d.pageWidth = static_cast<std::int32_t>(r.Signed());
    d.leftMargin = static_cast<std::int32_t>(r.Signed());
    d.rightMargin = static_cast<std::int32_t>(r.Signed());
    d.defaultTabInterval = static_cast<std::int32_t>(r.Signed());
    d.fonts = r.List();
  } else if (hasDocument != 0) {
    return false;
  }
  const std::uint64_t hasModified = r.Number();
  if (hasModified == 1) {
    const std::int64_t seconds = r.Signed();
    const std::uint64_t nanoseconds = r.Number();
    // Tested at 64 bits, before the cast: 4294967296 would otherwise become a plausible 0.
    if (nanoseconds > 999'999'999) return false;
    o.modified = host::FileTime{seconds, static_cast<std::uint32_t>(nanoseconds)};
  } else if (hasModified != 0) {
    return false;
  }
  result.path = r.Bytes();
  // Both are needed: a failed reader is also at its end, and a good one may have bytes left over.
  return r.ok() && r.AtEnd();
}

}  // namespace

const std::size_t kMaxResultSize = sizeof(Header) + kMaxMessage + kMaxExtras;

std::string EncodeResult(const convert::Outcome& o, int systemError, std::string_view path) {
  Header header{};
  // Shifted by one to keep 0 for "no error": a category numbered 2 travels as 3.
  header.error = o.error ? static_cast<std::uint8_t>(*o.error) + 1 : 0;
  header.completeness = static_cast<std::uint8_t>(o.completeness);
  header.layoutVersion = o.layoutVersion;
  header.characters = o.characters;
  header.paragraphs = o.paragraphs;
  header.pageBreaks = o.pageBreaks;
  header.trailingTextBytes = o.trailingTextBytes;
  header.textBlocksRead = o.textBlocksRead;
  header.textBlocks = o.textBlocks;
  header.blocksUsed = o.blocksUsed;
  header.blocksSkipped = o.blocksSkipped;
  header.textBlocksFormatted = o.textBlocksFormatted;
  header.systemError = systemError;
  const std::string_view message = std::string_view(o.message).substr(0, std::size_t{kMaxMessage});
  std::string extras = EncodeExtras(o, path);
  // Dropped whole, since a cut list of fields would not decode; the header and message still
  // arrive.
  if (extras.size() > kMaxExtras) extras.clear();
  header.messageSize = static_cast<std::uint32_t>(message.size());
  header.extrasSize = static_cast<std::uint32_t>(extras.size());
  std::string record(sizeof header, '\0');
  std::memcpy(record.data(), &header, sizeof header);
  record += message;
  record += extras;
  return record;
}

std::optional<ResultRecord> DecodeResult(std::string_view payload) {
  if (payload.size() < sizeof(Header)) return std::nullopt;
  Header header{};
  std::memcpy(&header, payload.data(), sizeof header);
  // The lengths must account for every byte: a 10-byte message without extras needs a payload of
  // exactly 82.
  if (header.error > kMaxError || header.completeness > kMaxCompleteness ||
      header.messageSize > kMaxMessage || header.extrasSize > kMaxExtras ||
      payload.size() != sizeof header + header.messageSize + header.extrasSize)
    return std::nullopt;
  ResultRecord result;
  result.systemError = header.systemError;
  convert::Outcome& o = result.outcome;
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
  o.message.assign(payload.substr(sizeof header, header.messageSize));
  // Without extras this starts right at the payload's end, which substr allows, and gives an empty
  // view.
  if (!DecodeExtras(payload.substr(sizeof header + header.messageSize), result))
    return std::nullopt;
  return result;
}

}  // namespace jw::workers
