#!/usr/bin/env bash
# Each fuzz target for a short while from the committed corpus; any finding fails the run.
# scripts/fuzz-smoke.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target document_fuzzer storage_fuzzer render_fuzzer salvage_fuzzer
mkdir -p build/fuzz/findings
for target in document_fuzzer storage_fuzzer render_fuzzer salvage_fuzzer; do
  work=$(mktemp -d)
  log="$work/log"
  echo "fuzzing $target for $seconds s" >&2
  status=0
  build/fuzz/bin/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/jwfilter.dict -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 \
    "$work" tests/hostile/corpus $(ls -d fuzz/regressions/"$target" 2>/dev/null) >"$log" 2>&1 ||
    status=$?
  grep -E '^stat::number_of_executed_units|ERROR|SUMMARY' "$log" >&2 || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "$target found a problem (exit $status); see build/fuzz/findings/" >&2
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$work"
done
