#!/usr/bin/env bash
# Writes the checked outputs of the samples anew with a built jwconvert, after a deliberate change
# of what the renderers write: scripts/update-golden.sh [JWCONVERT]
# The samples are converted from copies last written at one fixed time, in UTC, as the test
# converts them, so that their dates are the same on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
jwconvert=$(realpath "${1:-build/release/bin/jwconvert}")
copies=$(mktemp -d)
trap 'rm -rf "$copies"' EXIT
for sample in samples/*.jw; do
  name=$(basename "$sample" .jw)
  cp "$sample" "$copies/"
  touch -d '1993-05-04 10:30:00 UTC' "$copies/$name.jw"
  for pair in text:txt markdown:md html:html rtf:rtf trace:trace; do
    TZ=UTC0 "$jwconvert" -t "${pair%%:*}" "$copies/$name.jw" > "tests/cli/golden/$name.${pair##*:}"
  done
  TZ=UTC0 "$jwconvert" -t text --layout "$copies/$name.jw" > "tests/cli/golden/$name.layout.txt"
done
git status --short tests/cli/golden
