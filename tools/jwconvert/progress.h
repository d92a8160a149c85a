// The progress bar of a batch, on stderr, drawn only when stderr is a terminal: one line, redrawn
// in place at the terminal's width of the moment.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace jw::jwconvert {

class Progress {
 public:
  Progress(std::size_t total, bool enabled);
  ~Progress();

  void Advance(std::string_view lastName);
  // Removes the bar so a message can be printed on a clean line; the next Advance redraws it.
  void Clear();

 private:
  void Draw(std::string_view name);

  std::size_t total_;
  std::size_t done_ = 0;
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace jw::jwconvert
