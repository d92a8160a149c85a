// The streaming zip writer, read back by other readers: Python's zipfile (which reads each entry
// whole and checks its CRC), unzip -t and libzip; with the ZIP64 records reached by lowering the
// writer's limits rather than by writing 4 GiB.
#include "convert/package/zip_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/event_script.h"
#include "convert/package/crc32.h"
#include "convert/package_reader.h"

namespace jw::convert::testing {
namespace {

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Markup and words in a random order: it compresses as XML parts do.
std::string Prose(std::size_t size) {
  static constexpr const char* kWords[] = {
      "the ",   "letter ", "of ",    "March ", "we ",   "have ",    "received ", "your ",
      "order ", "and ",    "will ",  "ship ",  "it ",   "within ",  "days. ",    "Thank ",
      "you, ",  "sir. ",   "Yours ", "truly ", "12 ",   "1987 ",    "invoice ",  "paid ",
      "<w:r>",  "</w:r>",  "<w:t>",  "</w:t>", "<w:p>", "</w:p>\n", "<w:b/>",    "<w:i/>"};
  std::mt19937 random(7);
  std::string text;
  while (text.size() < size) text += kWords[random() % std::size(kWords)];
  text.resize(size);
  return text;
}

ToolResult CheckWithPython(const std::string& zip) {
  return RunTool("python3 " JW_CONVERT_TEST_DIR "/check_zip.py", zip);
}

TEST(Crc32, IsZlibsCrcChainedAlike) {
  const std::string cases[] = {"", "a", "123456789", Prose(100000), Noise(1 << 20, 1)};
  for (const std::string& bytes : cases) {
    const auto zlib = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(Crc32(0, bytes), zlib) << bytes.size() << " bytes";
    const std::size_t half = bytes.size() / 2;
    const std::string_view view = bytes;
    EXPECT_EQ(Crc32(Crc32(0, view.substr(0, half)), view.substr(half)), zlib);
  }
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);  // the check value of CRC-32/ISO-HDLC
}

struct Part {
  std::string name;
  std::string data;
  bool stored = false;
};

// `parts` written with ZipStream: stored ones with AddStored, deflated ones streamed in pieces of
// `piece` bytes.
std::string Zip(const std::vector<Part>& parts, PackageCompression compression, std::size_t piece,
                ZipLimits limits = {}) {
  std::ostringstream out;
  ZipStream zip(out, compression, limits);
  for (const Part& p : parts) {
    if (p.stored) {
      zip.AddStored(p.name, p.data);
      continue;
    }
    zip.Begin(p.name);
    for (std::size_t at = 0; at < p.data.size(); at += piece)
      zip.Write(std::string_view(p.data).substr(at, piece));
    zip.End();
  }
  zip.Finish();
  return out.str();
}

void ExpectReadBack(const std::string& zip, const std::vector<Part>& parts, bool zip64) {
  const ToolResult python = CheckWithPython(zip);
  ASSERT_EQ(python.status, 0) << python.output;
  EXPECT_EQ(python.output.find("zip64-end") != std::string::npos, zip64) << python.output;
  const ToolResult unzip = RunTool("unzip -tq", zip);
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  const std::vector<PackageEntry> entries = ReadPackage(zip);
  ASSERT_EQ(entries.size(), parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(entries[i].name, parts[i].name);
    EXPECT_EQ(entries[i].stored, parts[i].stored) << parts[i].name;
    EXPECT_TRUE(entries[i].data == parts[i].data) << parts[i].name;
  }
}

TEST(ZipStream, EntriesReadBackWhateverTheirSizeAndPieces) {
  const std::vector<Part> parts = {
      {"mimetype", "application/vnd.oasis.opendocument.text", true},
      {"empty.xml", ""},
      {"one.xml", "x"},
      {"prose.xml", Prose(3 << 20)},    // several of the compressor's buffers
      {"noise.bin", Noise(300000, 2)},  // deflates to more than it holds
      {"last.xml", Prose(1000)},
  };
  for (const PackageCompression compression : kPackageCompressions) {
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4093}}) {
      SCOPED_TRACE(std::string(PackageCompressionName(compression)) + ", pieces of " +
                   std::to_string(piece));
      ExpectReadBack(Zip(parts, compression, piece), parts, /*zip64=*/false);
    }
  }
}

TEST(ZipStream, SmallCompressesHarderThanFast) {
  const std::vector<Part> parts = {{"prose.xml", Prose(1 << 20)}};
  EXPECT_LT(Zip(parts, PackageCompression::kSmall, 1 << 16).size(),
            Zip(parts, PackageCompression::kFast, 1 << 16).size());
}

// The limits lowered so that sizes, offsets and the count of entries pass them: the ZIP64 extra
// fields, descriptors and end records are written and read back.
TEST(ZipStream, PastItsLimitsWritesZip64Records) {
  struct Case {
    const char* what;
    ZipLimits limits;
  };
  const Case cases[] = {
      {"an entry's size and offsets", {.size = 5000, .entries = 0xFFFF}},
      {"the count of entries", {.size = 0xFFFFFFFF, .entries = 4}},
  };
  const std::vector<Part> parts = {
      {"mimetype", "application/vnd.oasis.opendocument.text", true},
      {"small.xml", Prose(100)},
      {"big.xml", Prose(20000)},  // past 5000 bytes, compressed to less
      {"noise.bin", Noise(9000, 3)},
      {"after.xml", Prose(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReadBack(Zip(parts, PackageCompression::kFast, 1000, c.limits), parts,
                   /*zip64=*/true);
  }
  EXPECT_EQ(CheckWithPython(Zip(parts, PackageCompression::kFast, 1000)).output.find("zip64"),
            std::string::npos);
}

TEST(ZipStream, AStoredEntryHasItsSizesAndCrcInItsLocalHeader) {
  const std::string data = "application/vnd.oasis.opendocument.text";
  const std::string zip = Zip({{"mimetype", data, true}}, PackageCompression::kFast, 1);
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u16(6), 0u);  // no data descriptor
  EXPECT_EQ(u16(8), 0u);  // stored
  EXPECT_EQ(u32(14), Crc32(0, data));
  EXPECT_EQ(u32(18), data.size());
  EXPECT_EQ(u32(22), data.size());
  EXPECT_EQ(u16(28), 0u);  // no extra field
  EXPECT_EQ(zip.substr(38, data.size()), data);
}

}  // namespace
}  // namespace jw::convert::testing
