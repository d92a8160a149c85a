#include "host/global_options.h"

#include <jwfilter/host_abi.h>

#include <atomic>
#include <cstring>

namespace jw::host {
namespace {
// The filter may be driven from several threads at once; the option is read on every VwLocalUp.
std::atomic<std::int64_t> g_workBufferKib{-1};
}  // namespace

void SetWorkBufferKib(std::optional<std::uint32_t> kib) {
  g_workBufferKib.store(kib ? static_cast<std::int64_t>(*kib) : -1);
}

std::optional<std::uint32_t> WorkBufferKib() {
  const std::int64_t v = g_workBufferKib.load();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

}  // namespace jw::host

extern "C" int32_t UTGetGlobalOption(int32_t option, void *value16, uint32_t *size) {
  if (option != JW_OPTION_WORK_BUFFER_KIB || value16 == nullptr || size == nullptr || *size < 4)
    return -1;
  const auto kib = jw::host::WorkBufferKib();
  if (!kib) return -1;
  const std::uint32_t v = *kib;
  std::memcpy(value16, &v, sizeof v);
  *size = sizeof v;
  return 0;
}
