// Shared pieces of the storage tests: an instance's reading state attached to a test stream, chains
// of blocks laid out at known positions, and the check that a reader's state regenerates its
// window.
#pragma once

#include <gtest/gtest.h>
#include <jwfilter/host_abi.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "docwriter/block_chain.h"
#include "docwriter/byte_order.h"
#include "filter/interface/instance.h"
#include "filter/storage/block_io.h"
#include "filter/storage/file_io.h"
#include "filter/text/reading_state.h"

extern "C" {
void* VwAllocProc(void);
void VwFreeProc(void* instance);
int32_t VwStreamOpen(void* stream, void* second, void* third, void* fileInfo, void* instance);
}

namespace jw::storage_test {

using docwriter::Bytes;

// A fresh instance, as VwAllocProc hands it out, released at the end of the test.
class Instance {
 public:
  Instance() : raw_(VwAllocProc()) {}
  ~Instance() { VwFreeProc(raw_); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The instance's reading state: the file window, the readers and what the open fills in.
  ReadingState& operator*() { return static_cast<FilterInstance*>(raw_)->reading; }
  ReadingState* operator->() { return &**this; }
  void* raw() { return raw_; }

  // Reads through `stream` from an empty window at position 0, with the readers bound, as the
  // open leaves an instance before it reads its first byte.
  void Attach(HostStream* stream) {
    ReadingState& s = **this;
    AttachFileWindow(s.file, stream);
    BindReader(s.formatReader, s.formatState, s.formatWindow, kFormatWindowSize);
    BindReader(s.tableReader, s.tableState, s.tableWindow, kTableWindowSize);
    BindReader(s.textReader, s.position.textState, s.textWindow, kTextWindowSize);
    BindReader(s.recordReader, s.position.recordState, s.recordWindow, kRecordWindowSize);
  }

 private:
  void* raw_;
};

// A block chain laid out behind `prefix` bytes of filler, with the positions of its headers.
struct LaidOutChain {
  Bytes file;
  std::vector<std::uint32_t> positions;

  std::int32_t at(std::size_t index) const {
    return static_cast<std::int32_t>(positions.at(index));
  }
  // File position of the block's encoded data.
  std::int32_t dataAt(std::size_t index) const { return at(index) + kBlockHeaderSize; }
};

inline LaidOutChain LayOut(const docwriter::BlockChain& chain, std::size_t prefix = 16,
                           std::uint8_t filler = 0) {
  LaidOutChain out;
  out.file.assign(prefix, filler);
  docwriter::ChainLayout layout = chain.Serialize(static_cast<std::uint32_t>(prefix));
  out.file.insert(out.file.end(), layout.bytes.begin(), layout.bytes.end());
  out.positions = layout.positions;
  return out;
}

// A block whose encoded data is given byte for byte.
inline docwriter::Block EncodedBlock(std::uint32_t streamId, std::uint16_t number,
                                     std::uint32_t decodedLength, Bytes encoded) {
  docwriter::Block block;
  block.streamId = streamId;
  block.blockNumber = number;
  block.encoded = std::move(encoded);
  block.decodedLength = decodedLength;
  return block;
}

// Reads the reader's bytes until it answers -1, at most `limit` of them.
inline Bytes ReadAll(FileWindow& w, BlockReader& r, std::size_t limit = 1 << 20) {
  Bytes out;
  for (std::size_t i = 0; i < limit; ++i) {
    const int b = ReaderGetByte(w, r);
    if (b < 0) break;
    EXPECT_LE(b, 255);
    out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

// The invariant a saved position relies on: the reader's state is the decoder as it stood when
// the current window was decoded, so decoding from it again gives that window byte for byte, and
// the window's offset is the block length minus the state's remaining count. A reader whose
// window is empty (just primed or moved) has a state equal to its live decoder.
inline void ExpectStateRegeneratesWindow(FileWindow& w, const BlockReader& r) {
  const BlockReaderState& s = *r.state;
  EXPECT_EQ(r.windowOffset, s.blockLength - s.remaining) << "window offset and state disagree";
  if (r.bytesValid == 0) {
    EXPECT_EQ(s.filePosition, r.filePosition);
    EXPECT_EQ(s.remaining, r.remaining);
    EXPECT_EQ(s.repeatCount, r.repeatCount);
    EXPECT_EQ(s.repeatByte, r.repeatByte);
    return;
  }
  std::vector<std::uint8_t> window(static_cast<std::size_t>(r.capacity));
  BlockReaderState scratchState = s;
  BlockReader scratch{};
  scratch.state = &scratchState;
  scratch.window = window.data();
  scratch.cursor = window.data();
  scratch.capacity = r.capacity;
  scratch.filePosition = s.filePosition;
  scratch.remaining = s.remaining;
  scratch.repeatCount = s.repeatCount;
  scratch.repeatByte = s.repeatByte;
  SetFilePosition(w, s.filePosition);
  const std::int16_t n = DecodeBlockBytes(w, scratch);
  ASSERT_EQ(n, r.bytesValid) << "the state decodes to a window of another size";
  EXPECT_EQ(0, std::memcmp(window.data(), r.window, static_cast<std::size_t>(n)))
      << "the state decodes to other bytes than the window holds";
  // Decoding the window again leaves the decoder where the reader's decoder stands.
  EXPECT_EQ(scratch.filePosition, r.filePosition);
  EXPECT_EQ(scratch.remaining, r.remaining);
  EXPECT_EQ(scratch.repeatCount, r.repeatCount);
  EXPECT_EQ(scratch.repeatByte, r.repeatByte);
}

// The fields of a reader and its state, to see that a refused operation changed nothing.
struct ReaderSnapshot {
  std::int16_t bytesLeft, bytesValid;
  std::int32_t windowOffset;
  const std::uint8_t* cursor;
  std::int32_t filePosition, remaining, repeatCount;
  std::uint8_t repeatByte;
  std::int32_t sBlockStart, sBlockLength, sFilePosition, sRemaining, sRepeatCount;
  std::uint8_t sRepeatByte;
  bool operator==(const ReaderSnapshot&) const = default;
};

inline ReaderSnapshot Snapshot(const BlockReader& r) {
  const BlockReaderState& s = *r.state;
  return {r.bytesLeft,    r.bytesValid,  r.windowOffset, r.cursor,     r.filePosition,
          r.remaining,    r.repeatCount, r.repeatByte,   s.blockStart, s.blockLength,
          s.filePosition, s.remaining,   s.repeatCount,  s.repeatByte};
}

}  // namespace jw::storage_test
