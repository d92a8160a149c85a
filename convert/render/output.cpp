/*
 * Makes room in the write buffer by handing its bytes to the stream or, while they must be kept,
 * by moving them to a larger buffer.
 */
#include "convert/render/output.h"

#include <algorithm>

namespace jw::convert {

bool Output::MakeRoom(std::size_t size) {
  if (!keep_) {
    Flush();
    return size <= capacity_;
  }
  const auto gathered = static_cast<std::size_t>(run_.next - buffer_.get());
  const std::size_t capacity = std::max(2 * capacity_, gathered + size);
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), buffer_.get(), gathered);
  buffer_ = std::move(grown);
  capacity_ = capacity;
  // The old buffer is freed by now, so the run's cursor and limit must both move.
  run_.next = buffer_.get() + gathered;
  SetEnd(buffer_.get() + capacity);
  return true;
}

}  // namespace jw::convert
