#include "convert/package/deflater.h"

namespace jw::convert {
namespace {

// zlib's level for the small packages, chosen by measurement on the body of a 4 MB document
// (9.3 MB of XML): level 6 deflates it to 874 KB, 19% less than level 3 (1079 KB) for three
// times the work; level 9 saves 3% more for 2.4 times the work of 6; 4 and 5 sit between.
constexpr int kSmallLevel = 6;

}  // namespace

std::unique_ptr<Deflater> MakeDeflater(PackageCompression compression) {
  if (compression == PackageCompression::kSmall) return MakeZlibDeflater(kSmallLevel);
  return MakeIsalDeflater();
}

}  // namespace jw::convert
