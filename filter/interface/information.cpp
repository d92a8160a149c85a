// Answers to the information queries.
#include <jwfilter/host_abi.h>

#include <cstdint>
#include <cstring>

#include "filter/interface/export.h"
#include "filter/interface/file_types.h"
#include "filter/interface/instance.h"

namespace {

// Copying bytes puts no alignment demand on the area; the value lands in the machine's own byte
// order.
void Put16(void* area, std::uint16_t v) { std::memcpy(area, &v, sizeof v); }
void Put32(void* area, std::uint32_t v) { std::memcpy(area, &v, sizeof v); }

// The build stamp, in the compiler's own "Mmm dd yyyy" and "hh:mm:ss" forms.
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
// Eleven and eight characters plus the terminating zero; the copies below therefore hand out
// complete C strings.
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

}  // namespace

// Returns 1 when the query was answered, and 0 for an unknown id, with the area untouched. The
// area's size is not passed in, so the caller must provide enough room for the id it asks about,
// from 2 bytes up to 12 for the build date.
JW_EXPORT int32_t VwGetInfo(void* area, uint16_t id) {
  switch (id) {
    case JW_INFO_POSITION_SIZE:
      // The number of bytes VwGetData and VwSetData copy.
      Put16(area, sizeof(jw::StreamPosition));
      break;
    case JW_INFO_ROUTINES_OFFSET:
      Put16(area, static_cast<std::uint16_t>(jw::kOutputRoutinesOffset));
      break;
    case JW_INFO_FIXED_3:
      Put16(area, 0);
      break;
    case JW_INFO_FIXED_4:
      Put16(area, 400);
      break;
    case JW_INFO_FIXED_5:
      Put16(area, 440);
      break;
    case JW_INFO_FILE_TYPE_COUNT:
      Put16(area, jw::kFileTypeCount);
      break;
    case JW_INFO_FILE_IDS: {
      // Three 16-bit ids, 6 bytes in all, in the order of kFileTypes.
      std::uint16_t ids[jw::kFileTypeCount];
      for (int i = 0; i < jw::kFileTypeCount; ++i) ids[i] = jw::kFileTypes[i].fileId;
      std::memcpy(area, ids, sizeof ids);
      break;
    }
    case JW_INFO_BUILD_DATE:
      std::memcpy(area, kBuildDate, sizeof kBuildDate);
      break;
    case JW_INFO_BUILD_TIME:
      std::memcpy(area, kBuildTime, sizeof kBuildTime);
      break;
    case JW_INFO_FIXED_10:
      Put16(area, 0);
      break;
    case JW_INFO_FIXED_11:
      Put16(area, 0);
      break;
    case JW_INFO_FIXED_12:
      Put32(area, 0x12345678u);
      break;
    case JW_INFO_FIXED_13:
      Put32(area, 0);
      break;
    default:
      return 0;
  }
  return 1;
}
