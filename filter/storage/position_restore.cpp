// Completing a position before the host copies it out, and rebuilding the decode windows from
// one the host copied back in.
#include <jwfilter/host_abi.h>

#include "filter/interface/export.h"
#include "filter/storage/block_io.h"
#include "filter/text/text_ops.h"

namespace jw {
namespace {

// Decodes the window the reader's state describes and puts the cursor on `offset`. The record
// comes from the host, so an offset outside that window leaves the window used up rather than
// pointing the cursor outside it.
void RebuildWindow(FilterInstance& in, BlockReader& r, std::int32_t offset) {
  const BlockReaderState& s = *r.state;
  r.filePosition = s.filePosition;
  r.remaining = s.remaining;
  r.repeatCount = s.repeatCount;
  r.repeatByte = s.repeatByte;
  r.windowOffset = Sub32(s.blockLength, s.remaining);
  const std::int16_t n = DecodeBlockBytes(in, r);
  r.bytesValid = n;
  const std::int64_t into = static_cast<std::int64_t>(offset) - r.windowOffset;
  if (into < 0 || into > n) {
    r.bytesLeft = 0;
    r.cursor = r.window + n;
    return;
  }
  r.bytesLeft = static_cast<std::int16_t>(n - into);
  r.cursor = r.window + into;
}

}  // namespace
}  // namespace jw

JW_EXPORT int32_t VwStreamTell(void* /*stream*/, void* instance) {
  using namespace jw;
  FilterInstance& in = Instance(instance);
  in.position.textOffset = ReaderOffset(in.textReader);
  in.position.recordOffset = ReaderOffset(in.recordReader);
  // The record in force decides what a text code 5 later in its run means.
  in.position.recordType = in.controlRecord.type;
  in.position.recordValue = in.controlRecord.value;
  return 0;
}

JW_EXPORT int32_t VwStreamSeek(void* stream, void* instance) {
  using namespace jw;
  FilterInstance& in = Instance(instance);
  in.hostStream = stream;
  StreamPosition& pos = in.position;
  if (SetFilePosition(in, pos.textState.filePosition) != 0) return -1;
  RebuildWindow(in, in.textReader, pos.textOffset);
  if (SetFilePosition(in, pos.recordState.filePosition) != 0) return -1;
  RebuildWindow(in, in.recordReader, pos.recordOffset);
  in.controlRecord.type = pos.recordType;
  in.controlRecord.value = pos.recordValue;
  if (in.format.number != pos.formatNumber) LoadParagraphFormat(in);
  return 0;
}
