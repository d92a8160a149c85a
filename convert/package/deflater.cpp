#include "convert/package/deflater.h"

namespace jw::convert {
namespace {

// zlib's level for the small packages, chosen by measurement on a 4 MB document: level 6 costs
// about 1.5 times the work of level 3 for a package 6% smaller; 9 gains under 1% more for
// twice the work of 6.
constexpr int kSmallLevel = 6;

}  // namespace

std::unique_ptr<Deflater> MakeDeflater(PackageCompression compression) {
  if (compression == PackageCompression::kSmall) return MakeZlibDeflater(kSmallLevel);
  return MakeIsalDeflater();
}

}  // namespace jw::convert
