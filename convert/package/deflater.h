// Raw deflate (no zlib or gzip wrapper, as a zip entry holds it), one stream after another, with
// bounded memory: what it makes goes out a buffer at a time.
#pragma once

#include <memory>
#include <string_view>

#include "convert/package/byte_sink.h"
#include "convert/render/package_compression.h"

namespace jw::convert {

class Deflater {
 public:
  virtual ~Deflater() = default;
  // Compresses `input`, handing what it makes to `out`. `last` ends the stream (with all that it
  // holds back); the next call starts a new one. Throws host::Error(kIo) when the compressor
  // fails.
  virtual void Deflate(std::string_view input, bool last, ByteSink& out) = 0;
};

// kFast: ISA-L at level 1. kSmall: zlib at kSmallLevel.
std::unique_ptr<Deflater> MakeDeflater(PackageCompression compression);

std::unique_ptr<Deflater> MakeIsalDeflater();
std::unique_ptr<Deflater> MakeZlibDeflater(int level);

}  // namespace jw::convert
