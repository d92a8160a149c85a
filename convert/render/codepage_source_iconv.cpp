#include "convert/render/codepage_source.h"

namespace jw::convert {

UpperHalf LoadUpperHalf(const CodePageEntry& entry) {
  return DecodeUpperHalfWithIconv(entry.iconvName);
}

}  // namespace jw::convert
