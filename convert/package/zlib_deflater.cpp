// zlib's deflate, raw (windowBits -15): the smaller package, for more work.
#include <zlib.h>

#include <memory>
#include <new>
#include <string>

#include "convert/package/deflater.h"
#include "host/error.h"

namespace jw::convert {
namespace {

[[noreturn]] void Fail() {
  throw host::Error(host::ErrorCategory::kIo, "cannot write the package: deflate failed");
}

// One z_stream serves one deflate stream after another. It owns zlib's internal state, which
// points back at it, so the object must not be copied.
class ZlibDeflater final : public Deflater {
 public:
  explicit ZlibDeflater(int level) {
    const int result = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) Fail();
  }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;
  ~ZlibDeflater() override { deflateEnd(&stream_); }

  void Deflate(std::string_view input, bool last, ByteSink& out) override {
    // zlib does not write through next_in: the pointer is only not const.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      stream_.next_out = output_;
      stream_.avail_out = sizeof output_;
      const int result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      // Z_BUF_ERROR passes: it comes when the last pass filled the buffer exactly and nothing was
      // left, so this pass makes 0 bytes.
      if (result == Z_STREAM_ERROR) Fail();
      const std::size_t made = sizeof output_ - stream_.avail_out;
      if (made > 0) out.Write(std::string_view(reinterpret_cast<const char*>(output_), made));
      // A full buffer may mean zlib still holds output, so a piece is done only when its input is
      // used up and room remains. The last call runs until Z_STREAM_END.
      if (last ? result == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out > 0) break;
    }
    // The reset keeps the level and the allocated memory, and the next call starts a new stream.
    if (last && deflateReset(&stream_) != Z_OK) Fail();
  }

 private:
  z_stream stream_{};
  Bytef output_[1 << 16];
};

}  // namespace

std::unique_ptr<Deflater> MakeZlibDeflater(int level) {
  return std::make_unique<ZlibDeflater>(level);
}

}  // namespace jw::convert
