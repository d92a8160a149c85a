#!/usr/bin/env bash
# Checks the filter's dynamic interface: exactly the 21 entry point names are defined, the no-op
# routine's five names share one address, UTGetGlobalOption is left for the host to define, and no
# library is needed beyond the C and C++ runtimes.
# Usage: check_exports.sh LIBRARY [--sanitized]   (--sanitized also admits the sanitizer runtimes)
set -euo pipefail

library=$1
sanitized=${2:-}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

expected="SODummy VwAllocProc VwDoSpecial VwFreeProc VwGetData VwGetInfo VwGetRtns
VwGetSectionDataFunc VwLocalDown VwLocalUp VwSetData VwSetSectionDataFunc VwSetSoRtn VwSetUser
VwStreamClose VwStreamOpen VwStreamRead VwStreamReadRecord VwStreamSection VwStreamSeek
VwStreamTell"
expected=$(tr ' ' '\n' <<<"$expected" | sort)

defined=$(nm -D --defined-only "$library")
names=$(awk '{print $NF}' <<<"$defined" | sed 's/@.*//' | sort)
if [[ "$names" != "$expected" ]]; then
  fail "defined dynamic symbols differ from the 21 entry points:"
  diff <(echo "$expected") <(echo "$names") >&2 || true
fi

# Every entry point is code.
while read -r _ type name; do
  [[ "$type" == T ]] || fail "$name has symbol type $type, not T"
done <<<"$defined"

address_of() { awk -v n="$1" '$NF == n {print $1}' <<<"$defined"; }
dummy=$(address_of SODummy)
[[ -n "$dummy" ]] || fail "SODummy is not defined"
for alias in VwStreamClose VwStreamReadRecord VwGetSectionDataFunc VwSetSectionDataFunc; do
  [[ "$(address_of "$alias")" == "$dummy" ]] || fail "$alias is not at SODummy's address $dummy"
done
others=$(awk -v d="$dummy" '$1 != d {print $1}' <<<"$defined" | sort -u | wc -l)
[[ "$others" -eq 16 ]] || fail "expected 16 distinct addresses besides SODummy's, found $others"

nm -D --undefined-only "$library" | awk '{print $NF}' | grep -qx 'UTGetGlobalOption' ||
  fail "UTGetGlobalOption is not an undefined symbol"

allowed='^(libc|libm|libgcc_s|libstdc\+\+|ld-linux-x86-64)\.so'
if [[ "$sanitized" == --sanitized ]]; then
  allowed='^(libc|libm|libgcc_s|libstdc\+\+|ld-linux-x86-64|libasan|libubsan)\.so'
fi
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
while read -r lib; do
  [[ -z "$lib" ]] && continue
  [[ "$lib" =~ $allowed ]] || fail "needs $lib"
done <<<"$needed"

if [[ "$failed" -ne 0 ]]; then exit 1; fi
echo "exports of $library: OK"
