#!/usr/bin/env bash
# Builds the browser page (scripts/build-web.sh) and serves it on 127.0.0.1; prints the address.
# PORT chooses the port (default 8017). Without Emscripten the build is skipped, with a message,
# and an earlier build is served if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-web.sh
site=build/web/site
if [ ! -f "$site/jwfilter.wasm" ]; then
  echo "web: no page to serve: $site/jwfilter.wasm is missing" >&2
  exit 1
fi
port="${PORT:-8017}"
echo "web: open http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
