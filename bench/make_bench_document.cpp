// Writes a benchmark document of about N MB of text: make_bench_document N OUTPUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tests/support/bench_document.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_bench_document MEGABYTES OUTPUT\n";
    return 2;
  }
  const std::size_t megabytes = std::strtoull(argv[1], nullptr, 10);
  // The shift turns megabytes into the bytes of text asked for: 8 becomes 8388608. The whole
  // document is built in memory before the output is opened.
  const auto bytes = jw::test::MakeBenchDocument(megabytes << 20).Serialize();
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open sets the stream's state too, so this test covers it.
  if (!out) {
    std::cerr << "make_bench_document: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
