// Documents for the benchmarks: realistic prose in paragraphs, runs of repeated bytes, a control
// record every few dozen characters, text and record blocks of the usual sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "docwriter/document.h"

namespace jw::bench {

// A document with about `textBytes` bytes of text.
docwriter::Document MakeBenchDocument(std::size_t textBytes, std::uint32_t seed = 1);

}  // namespace jw::bench
