// A value per code page, made the first time that code page is asked for, once, however many
// threads ask; a code page never asked for costs nothing. A make that throws leaves the code
// page to be tried again.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "convert/render/codepage.h"

namespace jw::convert {

template <typename T>
class PerCodePage {
 public:
  template <typename Make>
  const T& Get(CodePage codePage, Make make) {
    Slot& slot = slots_[codePage.index()];
    std::call_once(slot.once, [&] { slot.value = std::make_unique<const T>(make()); });
    return *slot.value;
  }

 private:
  struct Slot {
    std::once_flag once;
    std::unique_ptr<const T> value;
  };
  std::array<Slot, kCodePageCount> slots_;
};

}  // namespace jw::convert
