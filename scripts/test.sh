#!/usr/bin/env bash
# Installs what is missing (every group of scripts/deps.sh), builds the release preset and the
# browser page, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh all
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# The browser page, which the suite's web_page test loads in headless Chromium.
bash scripts/build-web.sh
ctest --preset release
