// The storage layer opened on its own, as host-side programs use it: the same answers and the
// same header facts as the filter's open, with no instance and no output routines.
#include "filter/storage/document_storage.h"

#include <gtest/gtest.h>
#include <jwfilter/host_abi.h>

#include <memory>

#include "docwriter/document.h"
#include "filter/storage/block_io.h"
#include "host/host_stream.h"
#include "tests/storage/storage_support.h"

namespace jw::storage_test {
namespace {

// Both tests build their input here, so the expected geometry and the font count of 2 further down
// must change together with these values.
docwriter::Document Letter(std::uint8_t version) {
  docwriter::Document doc(version);
  doc.page.pageWidth = 11906;
  doc.page.leftMargin = 1800;
  doc.page.rightMargin = 1200;
  doc.page.defaultTabInterval = 567;
  doc.AddFont({0x22, "Times"});
  doc.AddFont({0x31, "Courier"});
  doc.content().Paragraph(docwriter::kFirstFormatNumber).Text("Dear Sir,");
  return doc;
}

TEST(DocumentStorage, ReadsThePageGeometryAndFontTableWithoutAnInstance) {
  for (std::uint8_t version : {1, 3, 8}) {
    // The cast makes the trace print a number; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(static_cast<int>(version));
    const Bytes file = Letter(version).Serialize();
    host::MemoryStream stream(file);
    auto storage = std::make_unique<DocumentStorage>();
    // ASSERT rather than EXPECT, because the checks below read what the open fills in; a failure
    // also ends the loop for the remaining versions.
    ASSERT_EQ(OpenDocumentStorage(*storage, stream.handle()), JW_RESULT_OK);
    const DocumentFields& d = storage->document;
    EXPECT_EQ(d.documentVersion, version);
    EXPECT_EQ(d.pageWidth, 11906);
    EXPECT_EQ(d.leftMargin, 1800);
    // The document is given a margin measured from the right side of the page, while the storage
    // holds the edge as a position: 11906 - 1200 = 10706.
    EXPECT_EQ(d.rightEdge, 11906 - 1200);
    EXPECT_EQ(d.defaultTabInterval, 567);
    EXPECT_EQ(storage->fonts.fontCount, 2);

    // The font table's first block is reached through the same search the section start uses.
    FileWindow& w = storage->window;
    // The open has already moved the window, so it is put back at the chain's start before the
    // search.
    SetFilePosition(w, d.chainStart);
    EXPECT_NE(FindBlock(w, storage->header, storage->fonts.fontStreamId, 1, storage->tableReader),
              -1);
  }
}

TEST(DocumentStorage, AnswersAsTheFiltersOpen) {
  const Bytes letter = Letter(3).Serialize();
  Bytes notThisKind = letter;
  // The change is made in a copy, so the intact letter still serves the first case.
  notThisKind[10] = 1;
  Bytes cutShort = letter;
  cutShort.resize(320);
  const Bytes empty;
  const struct {
    const char* name;
    // A reference, not a copy: the byte vectors declared above must outlive the table.
    const Bytes& file;
    std::int32_t result;
  } cases[] = {
      {"a letter", letter, JW_RESULT_OK},
      {"a nonzero byte at 10", notThisKind, JW_RESULT_FAILED},
      {"cut inside the chain", cutShort, JW_RESULT_DAMAGED},
      {"empty", empty, JW_RESULT_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each open gets its own stream over the same bytes, so neither depends on where the other
    // stopped reading.
    host::MemoryStream forFilter(c.file);
    Instance in;
    EXPECT_EQ(VwStreamOpen(forFilter.handle(), nullptr, nullptr, nullptr, in.raw()), c.result);
    host::MemoryStream forStorage(c.file);
    auto storage = std::make_unique<DocumentStorage>();
    EXPECT_EQ(OpenDocumentStorage(*storage, forStorage.handle()), c.result);
    // Compared after refused opens too, so both paths must leave the same version behind even when
    // they fail.
    EXPECT_EQ(storage->document.documentVersion, in->document.documentVersion);
  }
}

}  // namespace
}  // namespace jw::storage_test
