// What jwconvert itself prints on standard output: identifications and descriptions (the
// converted text is written by the workers, and the report by its writer). A reader that went
// away stops the run as a closed pipe does; any other failure is kept for the end of the run,
// which must not end in success with its output lost.
#pragma once

#include <filesystem>
#include <string_view>

namespace jw::jwconvert {

// "-" as an output (-o, --report): standard output.
bool NamesStandardOutput(const std::filesystem::path& path);

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, opened the wrong way (read-only
// on 1 and 2, write-only on 0): no file the run opens takes the number of a standard stream, so
// the converted text never lands in the report, and a use of the stream still fails.
void OccupyClosedStandardStreams();

// Buffered. Once a write has failed, the rest is dropped.
void PrintToStandardOutput(std::string_view text);
// Writes out what is buffered. Returns the errno of the first write that failed, or 0.
int FlushStandardOutput();

}  // namespace jw::jwconvert
