// Finding a damaged document's blocks without its chain, and decoding one of them only as far as
// its bytes are really in the file. Both read through the storage library's window and block
// readers, so a block is read here exactly as the filter reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "filter/storage/block_reader.h"
#include "filter/storage/file_buffer.h"

namespace jw::host {

struct ScannedBlock {
  std::int32_t position = 0;  // file position of its header
  BlockHeader header{};
};

// The file's length as its stream's Seek and Tell tell it; 0 when they fail.
std::int64_t StreamLength(FileWindow& w);

// Every place in the first `length` bytes where a whole block header with the magic starts, in
// file order.
std::vector<ScannedBlock> ScanBlocks(FileWindow& w, std::int64_t length);

struct DecodedExtent {
  std::uint64_t bytes = 0;  // decoded bytes delivered
  bool brokeOff = false;    // the encoded data ran past `encodedEnd` before the block was whole
};

// Decodes the block whose header is at `block.position` and hands its bytes to `take` in file
// order, a window at a time, up to `maxBytes`. Encoded bytes at or after `encodedEnd` (the next
// header, or the end of the file) are not the block's: the bytes decoded from them are dropped,
// so a block that breaks off gives what it decoded before the break. `take` answers false to
// stop early.
DecodedExtent DecodeScannedBlock(FileWindow& w, const ScannedBlock& block, std::int64_t encodedEnd,
                                 std::uint64_t maxBytes,
                                 const std::function<bool(std::span<const std::uint8_t>)>& take);

}  // namespace jw::host
