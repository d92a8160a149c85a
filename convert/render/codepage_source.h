// Where a code page's upper half comes from: iconv at run time in the native programs
// (codepage_source_iconv.cpp), the tables generated from the build machine's iconv in the
// WebAssembly module (codepage_source_generated.cpp). One of the two is linked.
#pragma once

#include "convert/render/codepage_iconv.h"
#include "convert/render/codepage_registry.h"

namespace jw::convert {

// Throws std::runtime_error saying why the code page cannot be read.
UpperHalf LoadUpperHalf(const CodePageEntry& entry);

}  // namespace jw::convert
