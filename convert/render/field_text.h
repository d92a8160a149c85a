// The text that stands for a date or page-number field where a live field is not written: the
// document stores no value for either, so the placeholder says which field stood there.
#pragma once

#include <string_view>

#include "host/event_sink.h"

namespace jw::convert {

// "[date]" or "[page]"; empty for a special character that is not a field.
constexpr std::string_view FieldPlaceholder(host::Special special) {
  switch (special) {
    case host::Special::kDateField:
      return "[date]";
    case host::Special::kPageNumberField:
      return "[page]";
    default:
      return {};
  }
}

}  // namespace jw::convert
