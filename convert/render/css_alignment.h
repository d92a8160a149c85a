// A paragraph's alignment as CSS's text-align names it, which HTML and pandoc's documents use.
#pragma once

#include <string_view>

#include "host/event_sink.h"

namespace jw::convert {

constexpr std::string_view CssTextAlign(host::Alignment alignment) {
  switch (alignment) {
    case host::Alignment::kRight:
      return "right";
    case host::Alignment::kCentre:
      return "center";
    case host::Alignment::kJustified:
      return "justify";
    case host::Alignment::kLeft:
      break;
  }
  return "left";
}

}  // namespace jw::convert
