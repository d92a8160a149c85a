// The browser build has neither ISA-L nor zlib: its packages' entries are deflate streams of
// stored blocks, which every unzip reads. The parts are jwconvert's; the package is larger.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/package/deflater.h"

namespace jw::convert {
namespace {

class StoredDeflater final : public Deflater {
 public:
  void Deflate(std::string_view input, bool last, ByteSink& out) override {
    constexpr std::size_t kMaxBlock = 0xFFFF;
    if (input.empty() && last) Block({}, true, out);
    while (!input.empty()) {
      const std::size_t n = std::min(input.size(), kMaxBlock);
      Block(input.substr(0, n), last && n == input.size(), out);
      input.remove_prefix(n);
    }
  }

 private:
  // A stored block: its 3 header bits padded to a byte, then LEN and its complement.
  static void Block(std::string_view data, bool final, ByteSink& out) {
    const auto len = static_cast<std::uint16_t>(data.size());
    const auto nlen = static_cast<std::uint16_t>(~len);
    const char header[5] = {static_cast<char>(final ? 1 : 0), static_cast<char>(len & 0xFF),
                            static_cast<char>(len >> 8), static_cast<char>(nlen & 0xFF),
                            static_cast<char>(nlen >> 8)};
    out.Write(std::string_view(header, sizeof header));
    out.Write(data);
  }
};

}  // namespace

std::unique_ptr<Deflater> MakeIsalDeflater() { return std::make_unique<StoredDeflater>(); }
std::unique_ptr<Deflater> MakeZlibDeflater(int /*level*/) {
  return std::make_unique<StoredDeflater>();
}

}  // namespace jw::convert
