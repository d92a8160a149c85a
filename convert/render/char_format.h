// The character formatting in force, as the renderers compare it: which attributes are on, and
// the font and size last reported.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "host/event_sink.h"

namespace jw::convert {

// The attributes in the order renderers open them; closing goes the other way.
inline constexpr std::array<host::Attribute, 6> kAttributeOrder = {
    host::Attribute::kBold,      host::Attribute::kItalic,    host::Attribute::kStrikethrough,
    host::Attribute::kUnderline, host::Attribute::kSubscript, host::Attribute::kSuperscript,
};

class AttributeSet {
 public:
  // Codes this host does not know are ignored.
  void Set(host::Attribute attribute, bool on) {
    const auto bit = Bit(attribute);
    if (!bit) return;
    bits_ = on ? (bits_ | *bit) : (bits_ & ~*bit);
  }
  bool Has(host::Attribute attribute) const {
    const auto bit = Bit(attribute);
    return bit && (bits_ & *bit) != 0;
  }
  bool Empty() const { return bits_ == 0; }
  // The attributes as bits, bit i for kAttributeOrder[i]; BitOf gives 0 for an unknown code.
  std::uint8_t Bits() const { return bits_; }
  static std::uint8_t BitOf(host::Attribute attribute) { return Bit(attribute).value_or(0); }
  bool operator==(const AttributeSet&) const = default;

 private:
  static std::optional<std::uint8_t> Bit(host::Attribute attribute) {
    for (std::size_t i = 0; i < kAttributeOrder.size(); ++i) {
      if (kAttributeOrder[i] == attribute) return static_cast<std::uint8_t>(1u << i);
    }
    return std::nullopt;
  }

  std::uint8_t bits_ = 0;
};

struct CharFormat {
  AttributeSet attributes;
  std::optional<std::uint16_t> font;        // font table number
  std::optional<std::uint16_t> halfPoints;  // size
  bool operator==(const CharFormat&) const = default;
};

}  // namespace jw::convert
