#!/usr/bin/env bash
# Runs one fuzz target for a while: scripts/fuzz.sh TARGET SECONDS [JOBS]
# Targets: document_fuzzer, storage_fuzzer, render_fuzzer, salvage_fuzzer. The committed hostile
# corpus seeds every run, with the inputs of fixed findings in fuzz/regressions/TARGET (which
# ctest also replays); what a run learns stays in build/fuzz/corpus/TARGET, findings land in
# build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS [JOBS]}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS [JOBS]}
jobs=${3:-1}
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "$target"
corpus=build/fuzz/corpus/$target
mkdir -p "$corpus" build/fuzz/findings
build/fuzz/bin/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/jwfilter.dict -artifact_prefix=build/fuzz/findings/ \
  -jobs="$jobs" -workers="$jobs" "$corpus" tests/hostile/corpus \
  $(ls -d fuzz/regressions/"$target" 2>/dev/null)
