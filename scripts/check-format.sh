#!/usr/bin/env bash
# Fails when a C or C++ source differs from the project's clang-format style; prints which.
# scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || { echo "not formatted: $f" >&2; status=1; }
done
[ "$status" -eq 0 ] || echo "run scripts/check-format.sh --fix" >&2
exit "$status"
