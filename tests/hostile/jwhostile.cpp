// Writes the hostile corpus: one file per case and expected.tsv with the outcome of each.
//   jwhostile DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/support/hostile_cases.h"

// Walks the hostile cases once, writing the bytes of each to its own file and its outcome as a row
// of the table. The first case file that cannot be written ends the run with status 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: jwhostile DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::ofstream expected(dir / "expected.tsv");
  expected << "file\topen\tsection\n";
  for (const auto& c : jw::test::HostileCases()) {
    std::ofstream out(dir / (c.name + ".jw"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.bytes.data()),
              static_cast<std::streamsize>(c.bytes.size()));
    // A case with no expected section result gets a dash, which keeps three columns in the row.
    expected << c.name << ".jw\t" << c.open << '\t'
             << (c.section ? std::to_string(*c.section) : std::string("-")) << '\n';
    if (!out) {
      std::cerr << "jwhostile: cannot write " << (dir / (c.name + ".jw")) << '\n';
      return 1;
    }
  }
  return expected ? 0 : 1;
}
