// Host options answered to the filter through UTGetGlobalOption.
#pragma once

#include <cstdint>
#include <optional>

namespace jw::host {

// Option 112 sizes the filter's work buffer in KiB. Unset means "not delivered": the filter then
// falls back to its own default. The setting is per process, as UTGetGlobalOption is.
void SetWorkBufferKib(std::optional<std::uint32_t> kib);
std::optional<std::uint32_t> WorkBufferKib();

}  // namespace jw::host
