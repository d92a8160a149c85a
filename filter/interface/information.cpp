// Answers to the information queries, and the table of file types the filter reads.
#include <jwfilter/host_abi.h>

#include <cstdint>
#include <cstring>

#include "filter/interface/export.h"
#include "filter/interface/file_types.h"
#include "filter/interface/instance.h"

namespace {

void Put16(void* area, std::uint16_t v) { std::memcpy(area, &v, sizeof v); }
void Put32(void* area, std::uint32_t v) { std::memcpy(area, &v, sizeof v); }

// The build stamp, in the compiler's own "Mmm dd yyyy" and "hh:mm:ss" forms.
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

}  // namespace

JW_EXPORT int32_t VwGetInfo(void* area, uint16_t id) {
  switch (id) {
    case 1:
      Put16(area, sizeof(jw::StreamPosition));
      break;
    case 2:
      Put16(area, static_cast<std::uint16_t>(jw::kOutputRoutinesOffset));
      break;
    case 3:
      Put16(area, 0);
      break;
    case 4:
      Put16(area, 400);
      break;
    case 5:
      Put16(area, 440);
      break;
    case 6:
      Put16(area, jw::kFileTypeCount);
      break;
    case 7: {
      std::uint16_t ids[jw::kFileTypeCount];
      for (int i = 0; i < jw::kFileTypeCount; ++i) ids[i] = jw::kFileTypes[i].fileId;
      std::memcpy(area, ids, sizeof ids);
      break;
    }
    case 8:
      std::memcpy(area, kBuildDate, sizeof kBuildDate);
      break;
    case 9:
      std::memcpy(area, kBuildTime, sizeof kBuildTime);
      break;
    case 10:
      Put16(area, 0);
      break;
    case 11:
      Put16(area, 0);
      break;
    case 12:
      Put32(area, 0x12345678u);
      break;
    case 13:
      Put32(area, 0);
      break;
    default:
      return 0;
  }
  return 1;
}
