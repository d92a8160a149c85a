#!/usr/bin/env bash
# Checks what jwconvert and its package module show the dynamic loader: jwconvert defines no name
# of its own but UTGetGlobalOption (what it defines with a version, such as stdout@GLIBC_2.2.5, is
# the C library's data copied into it), so that no library loaded later binds into its copy of
# the C++ runtime, and it does not need the shared C++ runtime; the module defines its one entry.
# Usage: check_jwconvert_exports.sh JWCONVERT MODULE [--sanitized]   (--sanitized: jwconvert is
# linked with the shared C++ runtime, the module's own, so only the module is checked)
set -euo pipefail

jwconvert=$1
module=$2
sanitized=${3:-}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if [[ "$sanitized" != --sanitized ]]; then
  own=$(nm -D --defined-only "$jwconvert" | awk '{print $NF}' | grep -v '@' || true)
  [[ "$own" == UTGetGlobalOption ]] || fail "$jwconvert defines: $(echo $own)"
  if readelf -d "$jwconvert" | grep -q 'NEEDED.*\[libstdc++'; then
    fail "$jwconvert needs the shared C++ runtime"
  fi
fi

entries=$(nm -D --defined-only "$module" | awk '{print $NF}')
[[ "$entries" == jw_package_module ]] || fail "$module defines: $(echo $entries)"

if [[ "$failed" -ne 0 ]]; then exit 1; fi
echo "exports of jwconvert and its module: OK"
