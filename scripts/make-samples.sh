#!/usr/bin/env bash
# Regenerates the sample documents in samples/ from their markup with a built jwmake.
# Usage: scripts/make-samples.sh [path/to/jwmake]
set -euo pipefail
cd "$(dirname "$0")/.."
jwmake="${1:-build/release/bin/jwmake}"
if [[ ! -x "$jwmake" ]]; then
  echo "make-samples: no jwmake at $jwmake; build the release preset or pass its path" >&2
  exit 2
fi

layout_of() {
  case "$1" in
    *-v[0-8]) echo "${1##*-v}" ;;
    *) echo 3 ;;
  esac
}

for source in samples/*.jwm; do
  name="${source%.jwm}"
  "$jwmake" --layout "$(layout_of "$(basename "$name")")" -o "$name.jw" "$source"
  echo "$name.jw"
done
