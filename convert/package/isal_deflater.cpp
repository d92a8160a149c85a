// ISA-L's deflate at level 1: a fast hash match search with its SIMD code, a package about a
// fifth larger than zlib's level 6 for a small part of the work.
#include <isa-l/igzip_lib.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "convert/package/deflater.h"
#include "host/error.h"

namespace jw::convert {
namespace {

// Zeroed memory from calloc, which has it from the system already zeroed: the stream and its
// level buffer are large, and clearing them by hand cost more than deflating a one-page package.
struct Free {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
std::unique_ptr<T, Free> Zeroed(std::size_t size = sizeof(T)) {
  void* p = std::calloc(1, size);
  if (p == nullptr) throw std::bad_alloc();
  return std::unique_ptr<T, Free>(static_cast<T*>(p));
}

class IsalDeflater final : public Deflater {
 public:
  IsalDeflater()
      : stream_(Zeroed<isal_zstream>()), levelBuffer_(Zeroed<std::uint8_t>(kLevelBufferSize)) {
    isal_deflate_init(stream_.get());
    Configure();
  }

  void Deflate(std::string_view input, bool last, ByteSink& out) override {
    isal_zstream& s = *stream_;
    // ISA-L does not write through next_in: the pointer is only not const.
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
    s.avail_in = static_cast<std::uint32_t>(input.size());
    s.end_of_stream = last ? 1 : 0;
    for (;;) {
      s.next_out = output_;
      s.avail_out = sizeof output_;
      if (isal_deflate(&s) != COMP_OK)
        throw host::Error(host::ErrorCategory::kIo, "cannot write the package: deflate failed");
      const std::size_t made = sizeof output_ - s.avail_out;
      if (made > 0) out.Write(std::string_view(reinterpret_cast<const char*>(output_), made));
      if (last ? s.internal_state.state == ZSTATE_END : s.avail_in == 0 && s.avail_out > 0) break;
    }
    if (last) {
      isal_deflate_reset(&s);
      Configure();
    }
  }

 private:
  void Configure() {
    isal_zstream& s = *stream_;
    s.level = 1;
    s.level_buf = levelBuffer_.get();
    s.level_buf_size = kLevelBufferSize;
    s.gzip_flag = IGZIP_DEFLATE;
    s.flush = NO_FLUSH;
  }

  static constexpr std::uint32_t kLevelBufferSize = ISAL_DEF_LVL1_DEFAULT;
  std::unique_ptr<isal_zstream, Free> stream_;  // its history window is large: on the heap
  std::unique_ptr<std::uint8_t, Free> levelBuffer_;
  std::uint8_t output_[1 << 16];
};

}  // namespace

std::unique_ptr<Deflater> MakeIsalDeflater() { return std::make_unique<IsalDeflater>(); }

}  // namespace jw::convert
