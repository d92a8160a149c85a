// What the host makes of a file the filter's header check accepts: whether it holds the block
// structure at all, and what other format it recognisably is.
#include "host/file_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/documents.h"

namespace jw::host {
namespace {

// Zeros, with the block magic at `at` when given: the header check passes on such a file.
std::vector<std::uint8_t> ZerosWithMagicAt(std::size_t size, std::optional<std::size_t> at) {
  std::vector<std::uint8_t> bytes(size, 0);
  if (at) std::memcpy(bytes.data() + *at, "\x5a\xfe\xf0\x0d", 4);
  return bytes;
}

TEST(FileKind, TheBlockStructureIsLookedForInTheFirstMiB) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool holds;
  };
  const Case cases[] = {
      {"a document", test::Letter(), true},
      {"a damaged document", test::DamagedStructure(), true},
      {"zeros", ZerosWithMagicAt(3 << 20, std::nullopt), false},
      {"magic early", ZerosWithMagicAt(4096, 300), true},
      {"magic across two pieces read", ZerosWithMagicAt(1 << 20, 65534), true},
      {"magic in the last bytes of the MiB", ZerosWithMagicAt(2 << 20, (1 << 20) - 4), true},
      {"magic beyond the MiB", ZerosWithMagicAt(2 << 20, (1 << 20) + 8), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(c.bytes);
    EXPECT_EQ(HoldsBlockStructure(stream), c.holds);
  }
}

TEST(FileKind, OtherFormatsAreKnownByTheirOpening) {
  struct Case {
    std::string head;
    std::string id;
  };
  const Case cases[] = {
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12), "ole2"},
      {std::string("PK\x03\x04\x14\0\0\0", 8), "zip"},
      {"%PDF-1.7", "pdf"},
      {"{\\rtf1\\ansi", "rtf"},
      {std::string("\x7F"
                   "ELF\2\1\1\0",
                   8),
       "elf"},
      {std::string("MZ\x90\0", 4), "pe"},
      {std::string(12, '\0'), ""},
      {"PK", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<std::uint8_t> bytes(c.head.begin(), c.head.end());
    MemoryStream stream(bytes);
    const auto found = RecognisedForeignFormat(stream);
    EXPECT_EQ(found ? std::string(found->id) : std::string(), c.id);
  }
  EXPECT_EQ(NotThisFormatReason(std::nullopt), "not a JustWrite or Q&A Write document");
  EXPECT_EQ(NotThisFormatReason(ForeignFormat{"pdf", "a PDF document"}),
            "not a JustWrite or Q&A Write document (it looks like a PDF document)");
}

}  // namespace
}  // namespace jw::host
