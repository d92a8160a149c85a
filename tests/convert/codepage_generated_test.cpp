// The tables generated for the WebAssembly module hold what iconv gives at run time, row for row
// of the registry.
#include <gtest/gtest.h>

#include "convert/render/codepage_iconv.h"
#include "convert/render/codepage_source.h"

namespace jw::convert {
namespace {

TEST(GeneratedCodePageTables, AreWhatIconvGivesForEveryCodePage) {
  for (const CodePageEntry& entry : kCodePageRegistry) {
    const UpperHalf generated = LoadUpperHalf(entry);
    const UpperHalf atRunTime = DecodeUpperHalfWithIconv(entry.iconvName);
    for (std::size_t i = 0; i < generated.size(); ++i) {
      EXPECT_EQ(generated[i], atRunTime[i]) << entry.name << " byte " << 0x80 + i;
    }
  }
}

}  // namespace
}  // namespace jw::convert
