#!/usr/bin/env bash
# The main job on a fresh machine: installs what the build of the programs needs when it is
# missing (scripts/deps.sh build: no test tools), builds them (the demo preset), converts the
# bundled samples to text on the terminal and to HTML in a folder (default: demo-output/).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-demo-output}
bash scripts/deps.sh build
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(nproc)" --target jwconvert jwfilter jwmake
jwconvert=build/demo/bin/jwconvert
for doc in samples/*.jw; do
  printf '\n===== %s (%s) =====\n' "$doc" "$("$jwconvert" --identify "$doc" | sed 's/^[^:]*: //')"
  "$jwconvert" -t text "$doc"
done
mkdir -p "$out"
"$jwconvert" -t html -o "$out" samples/*.jw
echo
echo "HTML versions of the samples are in $out/"
