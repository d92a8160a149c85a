// Writes one of the test documents for tests outside C++ (the Python package's):
// write_test_document KIND OUTPUT, KIND one of: letter, run-length-bomb.
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/documents.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write_test_document letter|run-length-bomb OUTPUT\n";
    return 2;
  }
  const std::string kind = argv[1];
  jw::test::Bytes bytes;
  if (kind == "letter") {
    bytes = jw::test::Letter();
  } else if (kind == "run-length-bomb") {
    bytes = jw::test::RunLengthBomb();
  } else {
    std::cerr << "write_test_document: unknown kind " << kind << "\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "write_test_document: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
