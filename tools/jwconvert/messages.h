// jwconvert's lines on standard error: "jwconvert: MESSAGE", with control bytes of file names
// escaped so that a hostile name cannot drive the terminal. Writing them never throws: a
// standard error that is closed loses the message, and one whose reader went away stops the run
// as a closed pipe does.
#pragma once

#include <string_view>

namespace jw::jwconvert {

void PrintError(std::string_view message);
// A command line that is refused: the message, then where to look.
void PrintUsageError(std::string_view message);
// `text` as it is, for what draws on the terminal (the progress bar).
void WriteToStandardError(std::string_view text);

}  // namespace jw::jwconvert
