// A zip package written with libzip into a file: parts from memory or from files, added in the
// order given (the first is the first entry), written out on Close(). Every entry gets one fixed
// time stamp, so the same document always gives the same bytes.
#pragma once

#include <deque>
#include <string>
#include <string_view>

struct zip;

namespace jw::convert {

class ZipPackage {
 public:
  // Creates (or truncates) the archive at `path`. Throws host::Error(kIo).
  explicit ZipPackage(const std::string& path);
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;
  ~ZipPackage();  // an archive not closed is discarded

  enum class Compression { kDeflate, kStore };

  void Add(std::string_view name, std::string data,
           Compression compression = Compression::kDeflate);
  // The file is read on Close(), so it must stay until then.
  void AddFile(std::string_view name, const std::string& path);
  void Close();

 private:
  void Added(long long index, std::string_view name, Compression compression);
  [[noreturn]] void Fail(std::string_view what);

  std::string path_;
  zip* zip_ = nullptr;
  std::deque<std::string> data_;  // memory parts, which libzip reads on Close()
};

}  // namespace jw::convert
