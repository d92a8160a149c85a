// Documents for the benchmarks: realistic prose in paragraphs, runs of repeated bytes, a control
// record every few dozen characters, text and record blocks of the usual sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "docwriter/document.h"

namespace jw::test {

// A document with about `textBytes` bytes of text. Blocks of tens of kilobytes keep documents of
// tens of megabytes within the text header's 16-bit index offsets; `smallBlocks` cuts the text
// into 4 KB blocks and 256-record blocks instead, so that documents up to a few megabytes have
// thousands of blocks.
docwriter::Document MakeBenchDocument(std::size_t textBytes, std::uint32_t seed = 1,
                                      bool smallBlocks = false);

}  // namespace jw::test
