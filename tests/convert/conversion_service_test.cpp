// The conversion service over real documents: the outcome of each kind of document, which limit
// stops a conversion and how it is named, a failed write, and the names and sizes the front ends
// read through it.
#include "convert/service/conversion_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/render/output_naming.h"
#include "convert/service/byte_size.h"
#include "tests/support/documents.h"

namespace jw::convert {
namespace {

const host::FilterLibrary& Filter() {
  // The library is loaded on the first call, and later calls in the same process return the same
  // object.
  static const host::FilterLibrary filter =
      host::FilterLibrary::Load(std::filesystem::path(JWFILTER_LIBRARY_PATH));
  return filter;
}

// The opener captures the bytes by reference and makes a new stream on each call, so the bytes
// must outlive every use of the opener. That is why the tests keep their documents in named
// variables.
StreamOpener Memory(const test::Bytes& bytes) {
  return [&bytes] { return std::make_unique<host::MemoryStream>(bytes); };
}

TEST(ConversionService, ClassifiesEachKindOfDocument) {
  const test::Bytes junk(600, 0x5A);
  struct Case {
    const char* what;
    test::Bytes bytes;
    Format format;
    std::uint64_t budget;
    std::optional<host::ErrorCategory> error;
    std::string message;
    int layoutVersion;  // whenever the header reads, whatever became of the rest
  };
  const Case cases[] = {
      {"letter", test::Letter(5), Format::kText, 0, std::nullopt, "", 5},
      {"junk", junk, Format::kText, 0, host::ErrorCategory::kNotThisFormat,
       "doc.jw: not a JustWrite or Q&A Write document", -1},
      {"damaged", test::DamagedText(5), Format::kText, 0, host::ErrorCategory::kDamaged,
       "doc.jw: damaged document: its text cannot be read", 5},
      {"damaged structure", test::DamagedStructure(), Format::kText, 0,
       host::ErrorCategory::kDamaged,
       "doc.jw: damaged document: its block structure cannot be read", 3},
      {"bytes over the budget", test::Letter(5), Format::kHtml, 200,
       host::ErrorCategory::kLimitExceeded,
       "doc.jw: conversion stopped: its output exceeds 200 bytes (limit)", 5},
      {"calls over the budget", test::RunLengthBomb(5000), Format::kText, 1000,
       host::ErrorCategory::kLimitExceeded,
       "doc.jw: conversion stopped: it produces more than 1000 output calls (limit)", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StringOutput output(c.budget);
    ConversionRequest request;
    request.documentName = "doc.jw";
    request.format = c.format;
    request.limitName = "limit";
    const Outcome outcome = ConvertDocument(Filter(), Memory(c.bytes), output, request);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.layoutVersion, c.layoutVersion);
    if (outcome.ok()) {
      EXPECT_EQ(output.text(), "Dear reader\nSecond paragraph\n");
      EXPECT_EQ(outcome.characters, 27u);
      EXPECT_EQ(outcome.paragraphs, 2u);
    }
  }
}

// A header cut from a document reads a layout version, but what follows it is no document's: it
// has none, whether or not a salvage looked for text in it.
TEST(ConversionService, AFileThatIsNoDocumentHasNoLayoutVersionSalvagedOrNot) {
  const test::Bytes letter = test::Letter(5);
  const test::Bytes header(letter.begin(), letter.begin() + 60);
  for (const bool salvage : {false, true}) {
    SCOPED_TRACE(salvage ? "salvage" : "no salvage");
    StringOutput output(0);
    ConversionRequest request;
    request.salvage = salvage;
    const Outcome outcome = ConvertDocument(Filter(), Memory(header), output, request);
    EXPECT_EQ(outcome.error, host::ErrorCategory::kNotThisFormat);
    EXPECT_EQ(outcome.layoutVersion, -1);
  }
}

TEST(ConversionService, AFailedWriteIsAnIoErrorNamingTheDestination) {
  // On Linux this device opens normally and fails every write with ENOSPC, which gives a real
  // write error without filling a disk.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto letter = test::Letter();
  Outcome outcome;
  {
    // The inner scope ends the output's life before the descriptor is closed, so it never holds a
    // closed one.
    FileDescriptorOutput output(fd, "the output", 0);
    ConversionRequest request;
    request.documentName = "doc.jw";
    outcome = ConvertDocument(Filter(), Memory(letter), output, request);
  }
  ::close(fd);
  EXPECT_EQ(outcome.error, host::ErrorCategory::kIo);
  EXPECT_EQ(outcome.message, "the output: cannot write: No space left on device");
}

TEST(ConversionService, IdentifiesWithoutConverting) {
  const auto letter = test::Letter(7);
  const auto damaged = test::DamagedStructure(2);
  const Outcome document = IdentifyDocument(Filter(), Memory(letter), "a.jw");
  EXPECT_TRUE(document.ok());
  EXPECT_EQ(document.layoutVersion, 7);
  const Outcome broken = IdentifyDocument(Filter(), Memory(damaged), "b.jw");
  EXPECT_EQ(broken.error, host::ErrorCategory::kDamaged);
  // The layout version is still reported for a damaged document, so a caller can rely on it even
  // when ok() is false.
  EXPECT_EQ(broken.layoutVersion, 2);
  EXPECT_EQ(broken.message, "b.jw: damaged document: its block structure cannot be read");
}

TEST(OutputNameFor, PutsTheFormatsExtensionInPlaceOfTheInputs) {
  // Only the last extension is replaced, so "a.b.jw" keeps its "a.b". A leading dot does not begin
  // an extension, and a trailing dot is replaced rather than doubled.
  const std::pair<const char*, const char*> cases[] = {
      {"letter.jw", "letter.md"},          {"box/a.b.jw", "box/a.b.md"},
      {"no-extension", "no-extension.md"}, {".hidden", ".hidden.md"},
      {"ends-in-dot.", "ends-in-dot.md"},
  };
  for (const auto& [input, output] : cases)
    EXPECT_EQ(OutputNameFor(input, Format::kMarkdown), output) << input;
}

// Documents of one directory sharing a stem all keep their whole names, and only they: the
// stem is the file name's, as std::filesystem cuts it (a leading dot, "..", a dot in a directory's
// name are no extension).
TEST(OutputNamesFor, DocumentsSharingAStemKeepTheirWholeNames) {
  const std::vector<std::filesystem::path> inputs = {
      "x.jw",    "x.txt",      "x",    "box/x.jw", "a.b/c", "a.b/c.jw",
      ".hidden", ".hidden.jw", "dot.", "dot",      "y.jw",
  };
  const std::vector<std::filesystem::path> expected = {
      "x.jw.md",    "x.txt.md",      "x.md",    "box/x.md", "a.b/c.md", "a.b/c.jw.md",
      ".hidden.md", ".hidden.jw.md", "dot..md", "dot.md",   "y.md",
  };
  EXPECT_EQ(OutputNamesFor(inputs, Format::kMarkdown, false), expected);
}

TEST(ParseByteSize, ReadsSizesAsJwconvertAlwaysHas) {
  const std::pair<const char*, std::uint64_t> sizes[] = {
      {"4096", 4096}, {"0", 0},       {"50MB", 50u << 20}, {"1GiB", 1u << 30},
      {"2k", 2048},   {"3 kb", 3072}, {"0x10", 16},
  };
  for (const auto& [text, bytes] : sizes) EXPECT_EQ(ParseByteSize(text).bytes, bytes) << text;
  for (const char* text : {"", "lots", "5q", "1.5MB", "-1", "-0", "1-2"}) {
    const auto parsed = ParseByteSize(text);
    EXPECT_EQ(parsed.bytes, std::nullopt) << text;
    EXPECT_FALSE(parsed.error.empty()) << text;
  }
}

}  // namespace
}  // namespace jw::convert
