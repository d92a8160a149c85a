#include "web/module/chunked_output.h"

#include <emscripten/emscripten.h>

// One copy out of the module's heap per block, into the list the worker turns into a Blob (see
// worker.js); the block's memory is the output's own buffer, reused for the next.
EM_JS(void, jw_take_output, (const char* data, std::size_t n),
      { globalThis.jwOutputChunks.push(HEAPU8.slice(data, data + n)); });

namespace jw::web {

int ChunkedOutput::Deliver(const char* data, std::size_t n) {
  jw_take_output(data, n);
  return 0;
}

}  // namespace jw::web
