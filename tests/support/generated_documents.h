// Documents made from a seed, for the tests that hold for every document.
#pragma once

#include <cstdint>

#include "tests/support/text_documents.h"

namespace jw::test {

// Several layout versions, block sizes and block orders; paragraphs in three formats with
// attribute switches, fonts, heights, specials and fields; long runs of repeated letters and of
// paragraph ends (so that positions fall inside run-length runs), and break requests inside runs.
Bytes GeneratedDocument(std::uint32_t seed);

}  // namespace jw::test
