#include "convert/render/codepage_iconv.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace jw::convert {
namespace {

class Converter {
 public:
  explicit Converter(iconv_t cd) : cd_(cd) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { iconv_close(cd_); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// The bytes iconv wrote, as one code point, or U+FFFD for anything but exactly one.
char32_t CodePointOf(const unsigned char* ucs4le, std::size_t size) {
  if (size != 4) return 0xFFFD;
  const char32_t c = static_cast<char32_t>(ucs4le[0]) | static_cast<char32_t>(ucs4le[1]) << 8 |
                     static_cast<char32_t>(ucs4le[2]) << 16 |
                     static_cast<char32_t>(ucs4le[3]) << 24;
  return c <= 0x10FFFF ? c : 0xFFFD;
}

}  // namespace

UpperHalf DecodeUpperHalfWithIconv(std::string_view iconvName) {
  const std::string name(iconvName);
  // UCS-4LE is built into glibc's iconv: asking for it loads no second conversion module.
  const iconv_t opened = iconv_open("UCS-4LE", name.c_str());
  if (opened == reinterpret_cast<iconv_t>(-1)) {
    const int err = errno;
    throw std::runtime_error("iconv cannot open " + name + " (" + std::strerror(err) + ")");
  }
  const Converter cd(opened);
  UpperHalf upper{};
  for (std::size_t i = 0; i < upper.size(); ++i) {
    char byte = static_cast<char>(0x80 + i);
    unsigned char out[16];
    char* in = &byte;
    std::size_t inLeft = 1;
    char* next = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    const bool converted =
        iconv(cd.get(), &in, &inLeft, &next, &outLeft) != static_cast<size_t>(-1);
    // Some decoders (glibc's 1255 and 1258) hold a letter back to combine it with an accent
    // that may follow: the flush writes it and resets the state for the next byte.
    const bool flushed =
        converted && iconv(cd.get(), nullptr, nullptr, &next, &outLeft) != static_cast<size_t>(-1);
    upper[i] = flushed && inLeft == 0 ? CodePointOf(out, sizeof out - outLeft) : 0xFFFD;
    if (!flushed) iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return upper;
}

}  // namespace jw::convert
