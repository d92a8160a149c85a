// A document's text stream as host-side code reads it: the blocks its text header's two index
// tables name, found as the filter finds them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/document_probe.h"
#include "host/host_stream.h"

namespace jw::host {

class TextStreamBlocks {
 public:
  // Nothing when the document does not open or has no text header. The stream's position moves
  // with every use; the filter sets its own before each read, so a reading may go on after.
  static std::unique_ptr<TextStreamBlocks> Open(DocumentProbe& probe);
  // The same over a probe of its own.
  static std::unique_ptr<TextStreamBlocks> Open(HostStreamBase& stream);

  int textBlockCount() const noexcept { return index_.textBlockCount; }
  int recordBlockCount() const noexcept { return index_.recordBlockCount; }
  DocumentProbe& probe() noexcept { return *probe_; }

  // Text block k or record block k of the index tables (from 0), or nothing when the filter's
  // search would not find it.
  std::optional<ScannedBlock> TextBlock(int k) const;
  std::optional<ScannedBlock> RecordBlock(int k) const;
  // Where the block's encoded data must end: at the next block's header, or the end of the file.
  std::int64_t EncodedEnd(const ScannedBlock& block) const;

 private:
  TextStreamBlocks() = default;
  std::optional<ScannedBlock> Numbered(std::uint16_t number) const;

  std::unique_ptr<DocumentProbe> owned_;
  DocumentProbe* probe_ = nullptr;
  TextIndex index_;
  std::int64_t length_ = 0;
  // The text stream's blocks from its header on, in chain order, as far as the search for one of
  // its blocks can go: it stops at a block of another stream or a header without the magic.
  std::vector<ScannedBlock> blocks_;
  // The blocks the search for a number finds: the first of blocks_ with a number higher than all
  // before it (the search gives up at a higher number), as (number, index), so by rising number.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> found_;
};

}  // namespace jw::host
