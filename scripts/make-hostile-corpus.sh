#!/usr/bin/env bash
# Regenerates tests/hostile/corpus with a built jwhostile: scripts/make-hostile-corpus.sh [JWHOSTILE]
set -euo pipefail
cd "$(dirname "$0")/.."
generator=${1:-build/release/bin/jwhostile}
rm -rf tests/hostile/corpus
"$generator" tests/hostile/corpus
echo "tests/hostile/corpus: $(ls tests/hostile/corpus | wc -l) files"
