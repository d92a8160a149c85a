// The host saves and restores positions as opaque copies of the position record.
#include <jwfilter/host_abi.h>

#include <cstring>

#include "filter/interface/export.h"
#include "filter/interface/instance.h"

JW_EXPORT void VwGetData(void* buffer80, void* instance) {
  std::memcpy(buffer80, &jw::Instance(instance).reading.position, sizeof(jw::StreamPosition));
}

JW_EXPORT void VwSetData(const void* buffer80, void* instance) {
  std::memcpy(&jw::Instance(instance).reading.position, buffer80, sizeof(jw::StreamPosition));
}
