// A file's modification time as the file system keeps it. Documents store no date of their own,
// so this is the one date a document has: when its file was last written.
#pragma once

#include <compare>
#include <cstdint>

namespace jw::host {

struct FileTime {
  std::int64_t seconds = 0;       // since 1970-01-01 00:00:00 UTC; negative before
  std::uint32_t nanoseconds = 0;  // within that second, 0 to 999999999
  auto operator<=>(const FileTime&) const = default;
};

}  // namespace jw::host
