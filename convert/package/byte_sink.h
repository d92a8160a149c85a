// Where a writer's bytes go, a piece at a time: the zip entry being written, or the package's
// output.
#pragma once

#include <string_view>

namespace jw::convert {

class ByteSink {
 public:
  // Throws what the destination throws (host::Error(kIo) for a failed compressor).
  virtual void Write(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

}  // namespace jw::convert
