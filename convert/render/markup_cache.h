// Markup made once for each of the few formats a document uses over and over: writing the same
// properties again element by element costs more than the text they format. It holds a few dozen
// entries and starts afresh when full, so a document of ever new formats keeps it small.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jw::convert {

constexpr std::size_t kMarkupCacheCapacity = 64;

template <typename Key>
class MarkupCache {
 public:
  static constexpr std::size_t kCapacity = kMarkupCacheCapacity;

  // The markup for `key`; `make()` makes it when it is not held.
  template <typename Make>
  const std::string& Get(const Key& key, Make&& make) {
    for (const Entry& entry : entries_) {
      if (entry.key == key) return entry.markup;
    }
    if (entries_.size() == kCapacity) entries_.clear();
    return entries_.emplace_back(Entry{key, make()}).markup;
  }

 private:
  struct Entry {
    Key key;
    std::string markup;
  };
  std::vector<Entry> entries_;
};

}  // namespace jw::convert
