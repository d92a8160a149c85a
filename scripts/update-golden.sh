#!/usr/bin/env bash
# Writes the checked outputs of the samples anew with a built jwconvert, after a deliberate change
# of what the renderers write: scripts/update-golden.sh [JWCONVERT]
set -euo pipefail
cd "$(dirname "$0")/.."
jwconvert=${1:-build/release/bin/jwconvert}
for sample in samples/*.jw; do
  name=$(basename "$sample" .jw)
  for pair in text:txt markdown:md html:html rtf:rtf trace:trace; do
    "$jwconvert" -t "${pair%%:*}" "$sample" > "tests/cli/golden/$name.${pair##*:}"
  done
  "$jwconvert" -t text --layout "$sample" > "tests/cli/golden/$name.layout.txt"
done
git status --short tests/cli/golden
