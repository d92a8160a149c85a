// jwconvert's lines on standard error: "jwconvert: MESSAGE", with control bytes of file names
// escaped so that a hostile name cannot drive the terminal.
#pragma once

#include <string_view>

namespace jw::jwconvert {

void PrintError(std::string_view message);
// A command line that is refused: the message, then where to look.
void PrintUsageError(std::string_view message);

}  // namespace jw::jwconvert
