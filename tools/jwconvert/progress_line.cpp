#include "tools/jwconvert/progress_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "convert/service/byte_text.h"

namespace jw::jwconvert {
namespace {

constexpr std::size_t kBarWidth = 30;
constexpr std::size_t kNarrowestBar = 10;
// Where the terminal is wide enough, the bar narrows to leave the name this many columns: the
// end of a path that tells one document from the next.
constexpr std::size_t kNameRoom = 20;
constexpr std::size_t kNarrowestName = 4;  // "..." and one character
constexpr std::string_view kCut = "...";

// A character as the terminal is to show it, and the columns that may take.
struct Shown {
  std::string text;
  std::size_t columns;
};

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Shown Escaped(unsigned char byte) { return {fmt::format("\\x{:02x}", byte), 4}; }

std::vector<Shown> Characters(std::string_view name) {
  std::vector<Shown> shown;
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back({std::string(1, name[i]), 1});
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(byte);
    const std::string_view character = name.substr(i, length);
    // C1 controls (U+0080 to U+009F) are controls to a terminal too.
    const bool control =
        length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
    if (length == 0 || character.size() != length || !convert::IsValidUtf8(character) || control) {
      shown.push_back(Escaped(byte));
      ++i;
      continue;
    }
    shown.push_back({std::string(character), 2});
    i += length;
  }
  return shown;
}

// The name in at most `room` columns: whole, or its end after "...".
std::string Shortened(std::string_view name, std::size_t room) {
  const std::vector<Shown> characters = Characters(name);
  std::size_t columns = 0;
  for (const Shown& c : characters) columns += c.columns;
  std::string text;
  if (columns <= room) {
    for (const Shown& c : characters) text += c.text;
    return text;
  }
  std::size_t used = kCut.size();
  auto first = characters.end();
  while (first != characters.begin() && used + std::prev(first)->columns <= room) {
    --first;
    used += first->columns;
  }
  text = kCut;
  for (auto it = first; it != characters.end(); ++it) text += it->text;
  return text;
}

}  // namespace

std::string ProgressLine(std::size_t done, std::size_t total, std::string_view name,
                         std::size_t columns) {
  if (columns <= 1) return {};
  const std::size_t room = columns - 1;
  const std::string counts = fmt::format("{}/{}", done, total);
  const std::size_t frame = 3;  // "[", "] "
  if (room < kNarrowestBar + frame + counts.size()) return counts.substr(0, room);
  const std::size_t besideCounts = room - frame - counts.size();
  std::size_t bar = std::min(kBarWidth, besideCounts);
  if (!name.empty() && besideCounts >= kNarrowestBar + 1 + kNameRoom)
    bar = std::min(bar, besideCounts - 1 - kNameRoom);
  const std::size_t filled = total == 0 ? bar : std::min(done, total) * bar / total;
  std::string line =
      fmt::format("[{}{}] {}", std::string(filled, '#'), std::string(bar - filled, ' '), counts);
  const std::size_t left = room - line.size();
  if (!name.empty() && left >= 1 + kNarrowestName) line += " " + Shortened(name, left - 1);
  return line;
}

}  // namespace jw::jwconvert
