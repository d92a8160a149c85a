// Writes the test support library's run-length bomb to the file named by its argument, for the
// browser test, which has no other way to the document builders.
#include <cstdio>
#include <fstream>

#include "support/documents.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_bomb FILE\n");
    return 2;
  }
  const auto bytes = jw::test::RunLengthBomb();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
