#include <cstddef>
#include <cstdint>
#include <iterator>

#include "convert/render/codepage_source.h"

namespace jw::convert {
namespace {

struct GeneratedTable {
  std::uint16_t number;
  UpperHalf upper;
};

// The registry's rows in its order, written by generators/codepage_tables.cpp.
constexpr GeneratedTable kGenerated[] = {
#include "codepage_tables.inc"
};

static_assert(std::size(kGenerated) == kCodePageRegistry.size(),
              "the generated tables are of another registry: rebuild them");
static_assert(
    [] {
      for (std::size_t i = 0; i < kCodePageRegistry.size(); ++i) {
        if (kGenerated[i].number != kCodePageRegistry[i].number) return false;
      }
      return true;
    }(),
    "the generated tables are of another registry: rebuild them");

}  // namespace

UpperHalf LoadUpperHalf(const CodePageEntry& entry) {
  std::size_t i = 0;
  while (kCodePageRegistry[i].number != entry.number) ++i;
  return kGenerated[i].upper;
}

}  // namespace jw::convert
