// The floor of one host call per character: decode run-length data and call a routine once per
// decoded byte, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jw::bench {

using CharRoutine = void (*)(std::uint16_t, std::uint64_t, std::uint64_t);

// Built into the benchmark itself and, separately, into a shared library: a filter always calls
// its host from a loaded library, which costs more per call on some processors.
void DecodeAndCall(const std::uint8_t* encoded, std::size_t size, CharRoutine out);
extern "C" void JwBenchDecodeAndCallInLibrary(const std::uint8_t* encoded, std::size_t size,
                                              CharRoutine out);

}  // namespace jw::bench
