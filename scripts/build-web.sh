#!/usr/bin/env bash
# Builds the browser page's WebAssembly module and the page into build/web/site.
# Prints a message and exits 0 without building when Emscripten is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v emcmake >/dev/null; then
  echo "build-web: Emscripten is not installed (bash scripts/deps.sh installs it);" \
       "the page is not built" >&2
  exit 0
fi
# Emscripten's optimiser needs acorn, which Debian installs as a node module.
NODE_PATH="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$')")/.."
export NODE_PATH
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release -DJW_WERROR=ON >/dev/null
cmake --build build/web -j "${JOBS:-$(nproc)}"
echo "build-web: the page is in build/web/site" >&2
