// Whether this build's records have the layout that hosts of libjwfilter.so rely on: the 64-bit
// native library's. The WebAssembly module's pointers are 32 bits wide, but it links the filter in
// and no host outside the module ever sees its records, so the layout checks that involve a
// pointer hold for the native build alone.
#pragma once

namespace jw {

inline constexpr bool kHostVisibleLayout = sizeof(void*) == 8;

}  // namespace jw
