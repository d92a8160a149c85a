// A zip archive written front to back onto a stream that need not seek, as its entries are
// produced: each entry's local header, then its data, deflated as it comes, then a data
// descriptor with its CRC and sizes (general-purpose flag bit 3); the central directory at the
// end. Memory holds one output buffer, the compressor's state and a record of each entry.
//
// Every entry gets one fixed time stamp, so the same document always gives the same bytes.
// Sizes, offsets and counts past the zip's 32- and 16-bit fields go into ZIP64 records: the
// central directory's extra field (which readers take the sizes from), a data descriptor with
// 8-byte sizes, and the ZIP64 end of central directory record with its locator. A streamed
// entry's local header has no ZIP64 field, because its size is not known when it is written:
// Office applications refuse packages whose every entry claims one.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/package/byte_sink.h"
#include "convert/package/deflater.h"
#include "convert/render/package_compression.h"

namespace jw::convert {

// Where the zip's fields run out: a size or offset at or past `size`, or a count of entries at or
// past `entries`, is written in ZIP64 records. Only tests lower them, to reach those records with
// small archives.
struct ZipLimits {
  std::uint64_t size = 0xFFFFFFFF;
  std::uint64_t entries = 0xFFFF;
};

class ZipStream final : public ByteSink {
 public:
  // Writes into `out`, which the caller checks: once it fails, nothing more is written to it.
  ZipStream(std::ostream& out, PackageCompression compression, ZipLimits limits = {});
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  // An entry stored as it is, its CRC and sizes in the local header, with no extra field and
  // no data descriptor: what ODF asks of its mimetype, which must be small.
  void AddStored(std::string_view name, std::string_view data);
  // A deflated entry of bytes at hand.
  void Add(std::string_view name, std::string_view data);
  // A deflated entry written as it is produced: Begin, Write as often as wanted, End.
  void Begin(std::string_view name);
  void Write(std::string_view bytes) override;
  void End();
  // The central directory: the archive is complete. Writes out everything held back.
  void Finish();

 private:
  struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // of its local header
  };

  // The archive's bytes, gathered into pieces of a useful size for the stream, and counted.
  class Output final : public ByteSink {
   public:
    explicit Output(std::ostream& out) : out_(out) {}
    void Write(std::string_view bytes) override;
    void Flush();
    std::uint64_t position() const { return position_; }

   private:
    std::ostream& out_;
    std::string buffer_;
    std::uint64_t position_ = 0;
  };

  void WriteLocalHeader(const Entry& entry);
  void WriteCentralDirectory();
  void WriteEnd(std::uint64_t directoryOffset, std::uint64_t directorySize);
  bool Past(std::uint64_t value) const { return value >= limits_.size; }

  Output output_;
  std::unique_ptr<Deflater> deflater_;
  ZipLimits limits_;
  std::vector<Entry> entries_;
  bool open_ = false;  // the last entry is being written
  bool finished_ = false;
};

}  // namespace jw::convert
