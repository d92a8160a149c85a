// The module's output: handed to the worker a block at a time as the conversion writes it, so
// that a long document's output never sits whole in the module's memory, which a 32-bit module
// would run out of before the tab does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/service/limited_output.h"

namespace jw::web {

class ChunkedOutput final : public convert::LimitedOutput {
 public:
  explicit ChunkedOutput(std::uint64_t budget) : LimitedOutput(budget, "the page") {}

 private:
  int Deliver(const char* data, std::size_t n) override;
};

}  // namespace jw::web
