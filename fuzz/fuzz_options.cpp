#include <jwfilter/host_abi.h>

// The filter asks its host for one option; the fuzz targets never deliver it.
extern "C" int32_t UTGetGlobalOption(int32_t, void*, uint32_t*) { return -1; }
