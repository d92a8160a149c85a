/*
 * Finds a character's base letter by binary search in a constant table ordered by code point.
 */
#include "convert/render/latin_base_letter.h"

#include <algorithm>
#include <iterator>

namespace jw::convert {
namespace {

struct BaseLetter {
  char32_t letter;
  char base;
};

// In code point order, from Unicode's canonical decompositions (generators/latin_base_letters.py).
constexpr BaseLetter kBaseLetters[] = {
#include "latin_base_letters.inc"
};

// The search depends on this order: an entry out of place stops the build rather than being missed
// at run time.
static_assert(std::is_sorted(std::begin(kBaseLetters), std::end(kBaseLetters),
                             [](const BaseLetter& a, const BaseLetter& b) {
                               return a.letter < b.letter;
                             }));

}  // namespace

std::optional<char> LatinBaseLetter(char32_t c) {
  const auto* found =
      std::lower_bound(std::begin(kBaseLetters), std::end(kBaseLetters), c,
                       [](const BaseLetter& entry, char32_t key) { return entry.letter < key; });
  // lower_bound stops at the first entry not below c, so a character without an entry lands on a
  // larger one or the end.
  if (found == std::end(kBaseLetters) || found->letter != c) return std::nullopt;
  return found->base;
}

}  // namespace jw::convert
