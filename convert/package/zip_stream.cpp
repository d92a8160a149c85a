#include "convert/package/zip_stream.h"

#include <algorithm>
#include <stdexcept>

#include "convert/package/crc32.h"

namespace jw::convert {
namespace {

// The zip's records, by their signatures and the fixed part of their sizes.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint64_t kLocalHeaderSize = 30;  // before the name
constexpr std::uint32_t kDataDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint64_t kZip64EndRest = 44;  // the ZIP64 end record after its size field
constexpr std::uint16_t kZip64ExtraId = 0x0001;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kSizesFollowData = 1 << 3;  // the data descriptor

// Versions needed to extract: 1.0 stored, 2.0 deflated, 4.5 with ZIP64 records. Made by: Unix
// (the high byte), so that the attributes below are a file mode, by a writer of 4.5.
constexpr std::uint16_t kVersionStored = 10;
constexpr std::uint16_t kVersionDeflated = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kMadeBy = (3 << 8) | kVersionZip64;
constexpr std::uint32_t kFileAttributes = 0100644u << 16;  // a regular file, rw-r--r--

// 2000-01-01 12:00 in MS-DOS form: late enough for every zip reader, the same on every run.
constexpr std::uint16_t kDosTime = 12 << 11;
constexpr std::uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

constexpr std::uint16_t k16Full = 0xFFFF;
constexpr std::uint32_t k32Full = 0xFFFFFFFF;

// Bytes given to the compressor at once: its counts are 32-bit.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
constexpr std::size_t kOutputPiece = std::size_t{1} << 16;

void Put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}
void Put64(std::string& b, std::uint64_t v) {
  Put32(b, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
  Put32(b, static_cast<std::uint32_t>(v >> 32));
}

std::uint16_t NameSize(std::string_view name) {
  if (name.empty() || name.size() > k16Full)
    throw std::invalid_argument("a zip entry's name must have 1 to 65535 bytes");
  return static_cast<std::uint16_t>(name.size());
}

}  // namespace

void ZipStream::Output::Write(std::string_view bytes) {
  position_ += bytes.size();
  buffer_.append(bytes);
  if (buffer_.size() >= kOutputPiece) Flush();
}

void ZipStream::Output::Flush() {
  if (out_ && !buffer_.empty())
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

ZipStream::ZipStream(std::ostream& out, PackageCompression compression, ZipLimits limits)
    : output_(out), deflater_(MakeDeflater(compression)), limits_(limits) {}

void ZipStream::WriteLocalHeader(const Entry& e) {
  std::string b;
  Put32(b, kLocalHeader);
  Put16(b, e.method == kStored ? kVersionStored : kVersionDeflated);
  Put16(b, e.flags);
  Put16(b, e.method);
  Put16(b, kDosTime);
  Put16(b, kDosDate);
  Put32(b, e.crc);  // all three 0 when the data descriptor has them
  Put32(b, static_cast<std::uint32_t>(e.compressedSize));
  Put32(b, static_cast<std::uint32_t>(e.size));
  Put16(b, NameSize(e.name));
  Put16(b, 0);  // no extra field
  b += e.name;
  output_.Write(b);
}

void ZipStream::AddStored(std::string_view name, std::string_view data) {
  if (open_) throw std::logic_error("a zip entry is open");
  if (Past(data.size())) throw std::invalid_argument("a stored zip entry must be small");
  Entry& e = entries_.emplace_back();
  e.name = name;
  e.method = kStored;
  e.crc = Crc32(0, data);
  e.compressedSize = e.size = data.size();
  e.offset = output_.position();
  WriteLocalHeader(e);
  output_.Write(data);
}

void ZipStream::Add(std::string_view name, std::string_view data) {
  Begin(name);
  Write(data);
  End();
}

void ZipStream::Begin(std::string_view name) {
  if (open_ || finished_) throw std::logic_error("a zip entry is open, or the zip is complete");
  Entry& e = entries_.emplace_back();
  e.name = name;
  e.method = kDeflated;
  e.flags = kSizesFollowData;
  e.offset = output_.position();
  WriteLocalHeader(e);
  open_ = true;
}

void ZipStream::Write(std::string_view bytes) {
  if (!open_) throw std::logic_error("no zip entry is open");
  Entry& e = entries_.back();
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kMaxPiece);
    e.crc = Crc32(e.crc, piece);
    e.size += piece.size();
    deflater_->Deflate(piece, /*last=*/false, output_);
    bytes.remove_prefix(piece.size());
  }
}

void ZipStream::End() {
  if (!open_) throw std::logic_error("no zip entry is open");
  Entry& e = entries_.back();
  const std::uint64_t dataStart = e.offset + kLocalHeaderSize + e.name.size();
  deflater_->Deflate({}, /*last=*/true, output_);
  e.compressedSize = output_.position() - dataStart;
  open_ = false;
  std::string b;
  Put32(b, kDataDescriptor);
  Put32(b, e.crc);
  if (Past(e.size) || Past(e.compressedSize)) {
    Put64(b, e.compressedSize);
    Put64(b, e.size);
  } else {
    Put32(b, static_cast<std::uint32_t>(e.compressedSize));
    Put32(b, static_cast<std::uint32_t>(e.size));
  }
  output_.Write(b);
}

void ZipStream::WriteCentralDirectory() {
  for (const Entry& e : entries_) {
    // The ZIP64 field holds, in this order, those of the three that do not fit, whose own
    // fields say 0xFFFFFFFF.
    std::string extra;
    if (Past(e.size)) Put64(extra, e.size);
    if (Past(e.compressedSize)) Put64(extra, e.compressedSize);
    if (Past(e.offset)) Put64(extra, e.offset);
    const bool zip64 = !extra.empty();
    std::string b;
    Put32(b, kCentralHeader);
    Put16(b, kMadeBy);
    Put16(b, zip64 ? kVersionZip64 : e.method == kStored ? kVersionStored : kVersionDeflated);
    Put16(b, e.flags);
    Put16(b, e.method);
    Put16(b, kDosTime);
    Put16(b, kDosDate);
    Put32(b, e.crc);
    Put32(b, Past(e.compressedSize) ? k32Full : static_cast<std::uint32_t>(e.compressedSize));
    Put32(b, Past(e.size) ? k32Full : static_cast<std::uint32_t>(e.size));
    Put16(b, NameSize(e.name));
    Put16(b, zip64 ? static_cast<std::uint16_t>(4 + extra.size()) : 0);
    Put16(b, 0);  // no comment
    Put16(b, 0);  // the first disk
    Put16(b, 0);  // internal attributes: none said
    Put32(b, kFileAttributes);
    Put32(b, Past(e.offset) ? k32Full : static_cast<std::uint32_t>(e.offset));
    b += e.name;
    if (zip64) {
      Put16(b, kZip64ExtraId);
      Put16(b, static_cast<std::uint16_t>(extra.size()));
      b += extra;
    }
    output_.Write(b);
  }
}

void ZipStream::WriteEnd(std::uint64_t directoryOffset, std::uint64_t directorySize) {
  const std::uint64_t count = entries_.size();
  const bool manyEntries = count >= limits_.entries;
  std::string b;
  if (manyEntries || Past(directoryOffset) || Past(directorySize)) {
    const std::uint64_t zip64EndOffset = output_.position();
    Put32(b, kZip64End);
    Put64(b, kZip64EndRest);
    Put16(b, kMadeBy);
    Put16(b, kVersionZip64);
    Put32(b, 0);  // this disk
    Put32(b, 0);  // the directory's disk
    Put64(b, count);
    Put64(b, count);
    Put64(b, directorySize);
    Put64(b, directoryOffset);
    Put32(b, kZip64Locator);
    Put32(b, 0);  // the ZIP64 end record's disk
    Put64(b, zip64EndOffset);
    Put32(b, 1);  // disks in all
  }
  const std::uint16_t shortCount = manyEntries ? k16Full : static_cast<std::uint16_t>(count);
  Put32(b, kEnd);
  Put16(b, 0);  // this disk
  Put16(b, 0);  // the directory's disk
  Put16(b, shortCount);
  Put16(b, shortCount);
  Put32(b, Past(directorySize) ? k32Full : static_cast<std::uint32_t>(directorySize));
  Put32(b, Past(directoryOffset) ? k32Full : static_cast<std::uint32_t>(directoryOffset));
  Put16(b, 0);  // no comment
  output_.Write(b);
}

void ZipStream::Finish() {
  if (open_) throw std::logic_error("a zip entry is open");
  if (finished_) return;
  finished_ = true;
  const std::uint64_t directoryOffset = output_.position();
  WriteCentralDirectory();
  WriteEnd(directoryOffset, output_.position() - directoryOffset);
  output_.Flush();
}

}  // namespace jw::convert
