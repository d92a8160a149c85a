/*
 * Builds the bytes that stand before the block chain, writing fields at fixed offsets into a
 * buffer whose final length is the chain's start. The layout version decides whether there are
 * font fields and where they sit, and a nonzero flag appends an extra area whose size depends on
 * the version.
 */
#include "docwriter/document_header.h"

#include <algorithm>

namespace jw::docwriter {

size_t FontFieldsOffset(uint8_t version) {
  return version >= 8 ? kFontFieldsOffsetVersion8 : kFontFieldsOffset;
}

namespace {

void AppendExtraArea(Bytes& out, const DocumentHeader& header) {
  if (header.version == 1) {
    out.resize(out.size() + kExtraAreaSizeVersion1, 0);
    return;
  }
  // In version 3 with L = 10 the area is 38 filler bytes, 2 bytes for L and 34 zeros, followed by
  // the junk bytes.
  size_t filler = header.version >= 7 ? kExtraFillerVersions7And8 : kExtraFillerVersions2To6;
  out.resize(out.size() + filler, 0);
  AppendU16(out, static_cast<uint16_t>(header.extraLength));
  // A negative L moves the scan start back into bytes already written; none of them holds the
  // magic, so the scan still ends at the first block.
  int32_t skipped = std::max<int32_t>(0, int32_t{header.extraLength} + kExtraLengthBias);
  out.resize(out.size() + static_cast<size_t>(skipped), 0);
  out.insert(out.end(), header.junkBeforeChain.begin(), header.junkBeforeChain.end());
}

}  // namespace

Bytes EncodeDocumentHeader(const DocumentHeader& header) {
  Bytes out;
  PutU8(out, kVersionOffset, header.version);
  for (size_t i = 0; i < header.reserved.size(); ++i) {
    PutU8(out, kReservedOffset + i, header.reserved[i]);
  }
  PutU32(out, kHeaderStreamIdOffset, header.headerStreamId);
  if (header.version == 0) {
    out.resize(kVersion0ChainStart, 0);
    return out;
  }
  size_t base = FontFieldsOffset(header.version);
  PutU32(out, base + kFontStreamIdField, header.fontStreamId);
  PutU16(out, base + kFontCountField, header.fontCount);
  PutU16(out, base + kFontUnusedWordField, 0);
  PutU8(out, base + kInitialFontField, header.initialFontId);
  PutU16(out, base + kExtraAreaFlagField, header.extraAreaFlag);
  // The flag is the last font field, so the area appended here starts directly behind it.
  if (header.extraAreaFlag != 0) AppendExtraArea(out, header);
  return out;
}

}  // namespace jw::docwriter
