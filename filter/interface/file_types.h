// The file types the filter reads, as the information queries and the open report them.
#pragma once

#include <cstdint>

namespace jw {

struct FileTypeEntry {
  std::uint16_t fileId;
  char name[14];
};

inline constexpr int kFileTypeCount = 3;
inline constexpr FileTypeEntry kFileTypes[kFileTypeCount] = {
    {0x042A, "JustWrite 1.0"},
    {0x042D, "JustWrite 2.0"},
    {0x0437, "Q&A Write 3.0"},
};

}  // namespace jw
