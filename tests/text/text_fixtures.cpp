/*
 * Runs a document through RecordingHost and takes the resulting trace apart for comparison.
 * ReadBody opens the file, starts the section, clears the trace and reads to the end, in that
 * order, so its result starts with the lines ReadStart() gives for a default-format document. The
 * other helpers build expected traces or filter recorded ones.
 */
#include "tests/text/text_fixtures.h"

#include <gtest/gtest.h>

namespace jw::test {

Lines ReadBody(const Bytes& file, BreakPolicy policy) {
  RecordingHost::Options options;
  options.policy = policy;
  // Together with the limit passed to ReadToEnd, this makes a reading that does not end fail the
  // test instead of hanging it.
  options.maxOutputCalls = 100000;
  RecordingHost host(file, options);
  EXPECT_EQ(host.Open(), 0);
  EXPECT_EQ(host.Section(), 0);
  host.ClearTrace();
  EXPECT_TRUE(host.ReadToEnd(10000));
  EXPECT_FALSE(host.limitReached());
  return host.trace();
}

Lines DefaultFormatLines() {
  return {"SOOutProperty 13 0 0 0", "SOOutProperty 12 1 0 0", "SOOutParaSpacing 2 240 0 0",
          "SOOutProperty 21 0 0 0", "SOOutProperty 23 0 0 0"};
}

Lines ReadStart() {
  return Concat({{"SOOutCharHeight 24", "SOOutFontById 0"}, DefaultFormatLines()});
}

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Lines Repeat(const std::string& line, std::size_t count) { return Lines(count, line); }

std::string CharsOf(const Lines& trace) {
  std::string chars;
  // The trailing space keeps SOOutCharHeight lines out.
  constexpr std::string_view kChar = "SOOutChar ";
  for (const std::string& line : trace)
    if (line.starts_with(kChar)) chars += static_cast<char>(std::stoi(line.substr(kChar.size())));
  return chars;
}

Lines LinesStartingWith(const Lines& trace, std::string_view prefix) {
  Lines out;
  for (const std::string& line : trace)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

}  // namespace jw::test
