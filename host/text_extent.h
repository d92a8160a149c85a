// What a reading leaves of a document's text, read through the document probe: the bytes of the
// character stream after the last record, and where the decoded text and records hold a run of
// zero bytes that a lost sector leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/host_stream.h"
#include "host/text_stream_blocks.h"

namespace jw::host {

// The byte just before `at`: the one the reading took after the record stream ran out. Nothing
// when the block cannot be read so far.
std::optional<std::uint8_t> ByteBefore(TextStreamBlocks& text, const PositionFacts& at);

// The bytes of the character stream from `at` to the end of its last text block, counting only
// blocks that can be found.
std::uint64_t BytesFrom(TextStreamBlocks& text, const PositionFacts& at);

// Zero bytes in a row that neither text nor records hold: an eighth of a sector.
inline constexpr std::uint64_t kLongZeroRun = 64;

struct ZeroRun {
  bool recordBlock = false;  // in a record block, else in a text block
  int block = 0;             // its entry in the block index, from 0
  std::uint64_t offset = 0;  // decoded offset of the run's first byte within the block
  std::uint64_t length = 0;
};

// The runs of at least kLongZeroRun zero bytes in the decoded data of every text and record block
// the index tables name, in index order, decoding at most `maxDecodedBytes` bytes in all.
std::vector<ZeroRun> FindZeroRuns(TextStreamBlocks& text, std::uint64_t maxDecodedBytes);

}  // namespace jw::host
