#include "host/file_kind.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "host/document_probe.h"

namespace jw::host {
namespace {

constexpr std::uint32_t kStructureScanBytes = 1u << 20;

struct Signature {
  std::string_view bytes;
  ForeignFormat format;
};

using namespace std::string_view_literals;

// Each is the format's own fixed opening, as its readers check it.
constexpr std::array kSignatures = {
    Signature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv,
              {"ole2", "an OLE2 compound file, such as a Word 97-2003 document"}},
    Signature{"PK\x03\x04"sv, {"zip", "a ZIP package, such as a DOCX or ODT document"}},
    Signature{"PK\x05\x06"sv, {"zip", "a ZIP package, such as a DOCX or ODT document"}},
    Signature{"%PDF-"sv, {"pdf", "a PDF document"}},
    Signature{"{\\rtf"sv, {"rtf", "an RTF document"}},
    Signature{"\x7F"
              "ELF"sv,
              {"elf", "an ELF executable or library"}},
    Signature{"MZ"sv, {"pe", "a DOS or Windows executable"}},
};

bool MagicAt(HostStreamBase& stream, std::int32_t position) {
  if (position < 0) return false;
  std::array<std::uint8_t, 4> bytes{};
  return stream.BytesAt(static_cast<std::uint32_t>(position), bytes) == bytes.size() &&
         bytes == kBlockMagicBytes;
}

}  // namespace

std::optional<ForeignFormat> RecognisedForeignFormat(HostStreamBase& stream) {
  std::array<std::uint8_t, 8> head{};
  const std::size_t got = stream.BytesAt(0, head);
  for (const Signature& s : kSignatures) {
    if (got >= s.bytes.size() && std::memcmp(head.data(), s.bytes.data(), s.bytes.size()) == 0)
      return s.format;
  }
  return std::nullopt;
}

bool HoldsBlockStructure(HostStreamBase& stream) {
  // The storage library reads the header exactly as the filter does, so it finds the chain start
  // the filter looked at.
  DocumentProbe probe(stream);
  if (probe.opened()) return true;
  if (probe.openResult() == JW_RESULT_DAMAGED && MagicAt(stream, probe.header().chainStart))
    return true;

  // In pieces that overlap by the magic's length less one, so that a magic across two is found,
  // and no more is read than the file holds.
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<std::uint8_t> piece(kPiece);
  for (std::uint32_t start = 0; start < kStructureScanBytes;
       start += kPiece - (kBlockMagicBytes.size() - 1)) {
    const std::size_t want = std::min<std::size_t>(kPiece, kStructureScanBytes - start);
    const std::size_t got = stream.BytesAt(start, std::span(piece).first(want));
    const auto end = piece.begin() + static_cast<std::ptrdiff_t>(got);
    if (std::search(piece.begin(), end, kBlockMagicBytes.begin(), kBlockMagicBytes.end()) != end)
      return true;
    if (got < want) break;
  }
  return false;
}

std::string NotThisFormatReason(const std::optional<ForeignFormat>& foreign) {
  std::string reason = "not a JustWrite or Q&A Write document";
  if (foreign) reason += " (it looks like " + std::string(foreign->description) + ")";
  return reason;
}

}  // namespace jw::host
