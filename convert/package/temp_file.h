// A scratch file for output that is assembled in parts: created empty in the temporary directory
// ($TMPDIR or /tmp) under a name that carries this process's id, removed when the object goes. The
// packaged formats stream their long parts through such files, so memory does not grow with the
// document.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

namespace jw::convert {

class TempFile {
 public:
  // Throws host::Error(kIo) when the file cannot be created.
  TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  std::FILE* file() const noexcept { return file_; }
  const std::string& path() const noexcept { return path_; }

  // Writes out what the C library holds back. Throws host::Error(kIo).
  void Flush();
  // Opens the file again by its name, for when another writer replaced it (libzip writes an
  // archive beside its name and renames it into place). Throws host::Error(kIo).
  void Reopen();
  // Calls `chunk(data, size)` for the whole file from its start, a buffer at a time. Throws
  // host::Error(kIo) on a read error.
  template <typename Chunk>
  void ForEachChunk(Chunk&& chunk);
  // Copies the whole file into `out`, stopping early when `out` fails.
  void CopyTo(std::ostream& out);

 private:
  void Rewind();
  std::size_t Read(char* buffer, std::size_t size);

  std::string path_;
  std::FILE* file_ = nullptr;
};

template <typename Chunk>
void TempFile::ForEachChunk(Chunk&& chunk) {
  Rewind();
  char buffer[1 << 16];
  for (std::size_t n = 0; (n = Read(buffer, sizeof buffer)) > 0;) chunk(buffer, n);
}

}  // namespace jw::convert
