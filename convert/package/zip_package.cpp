#include "convert/package/zip_package.h"

#include <zip.h>

#include <ctime>
#include <string>

#include "host/error.h"

namespace jw::convert {
namespace {

// 2000-01-01 12:00 UTC: late enough for every zip reader's DOS date, and the same on every run.
constexpr std::time_t kEntryTime = 946728000;

// zlib's level 3, chosen by measurement on a 64 MB document (see the README): 7-10% more work
// than level 1 for a package 15-19% smaller; level 4 and above search lazily, level 6 costs 1.7
// times the work, libzip's default (9) four to five times the time.
constexpr zip_uint32_t kDeflateLevel = 3;

}  // namespace

ZipPackage::ZipPackage(const std::string& path) : path_(path) {
  int error = 0;
  zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip_ == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    const std::string message = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw host::Error(host::ErrorCategory::kIo, path + ": cannot create the package: " + message);
  }
}

ZipPackage::~ZipPackage() {
  if (zip_ != nullptr) zip_discard(zip_);
}

void ZipPackage::Fail(std::string_view what) {
  std::string message = path_ + ": cannot write the package: " + std::string(what);
  if (zip_ != nullptr) message += std::string(": ") + zip_strerror(zip_);
  throw host::Error(host::ErrorCategory::kIo, message);
}

void ZipPackage::Added(long long index, std::string_view name, Compression compression) {
  if (index < 0) Fail(name);
  const auto i = static_cast<zip_uint64_t>(index);
  const zip_int32_t method = compression == Compression::kStore ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  const zip_uint32_t level = compression == Compression::kStore ? 0 : kDeflateLevel;
  if (zip_set_file_compression(zip_, i, method, level) != 0) Fail(name);
  if (zip_file_set_mtime(zip_, i, kEntryTime, 0) != 0) Fail(name);
}

void ZipPackage::Add(std::string_view name, std::string data, Compression compression) {
  const std::string& held = data_.emplace_back(std::move(data));
  zip_source_t* source = zip_source_buffer(zip_, held.data(), held.size(), 0);
  if (source == nullptr) Fail(name);
  const std::string entry(name);
  const zip_int64_t index = zip_file_add(zip_, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) zip_source_free(source);
  Added(index, name, compression);
}

void ZipPackage::AddFile(std::string_view name, const std::string& path) {
  zip_source_t* source = zip_source_file(zip_, path.c_str(), 0, -1);  // -1: to its end
  if (source == nullptr) Fail(name);
  const std::string entry(name);
  const zip_int64_t index = zip_file_add(zip_, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) zip_source_free(source);
  Added(index, name, Compression::kDeflate);
}

void ZipPackage::Close() {
  if (zip_close(zip_) != 0) Fail("closing");
  zip_ = nullptr;
  data_.clear();
}

}  // namespace jw::convert
