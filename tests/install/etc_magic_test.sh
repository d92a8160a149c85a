#!/usr/bin/env bash
# The Debian package's edits of /etc/magic (packaging/deb/etc_magic.sh), on files of a temporary
# directory: the administrator's lines are never changed or lost, an upgrade replaces the block
# whole, removal gives back the file byte for byte, and what is not certainly the block stays.
#   etc_magic_test.sh FUNCTIONS WORK_DIR
set -euo pipefail
functions=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=/dev/null
. "$functions"
magic_file=$work/magic
magic_source=$work/justwrite.magic
printf '0\tstring\tJWTEST\tthe package magic\n' >"$magic_source"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
block() {
  printf '%s\n' "$magic_begin"
  cat "$magic_source"
  printf '%s\n' "$magic_end"
}
stub='# Magic local data for file(1) command.
# Insert here your local magic data. Format is described in magic(5).
'
admin='0	string	LOCAL	a type of the administrator
'

# Each case: the file before, the file expected after adding the block, after removing it.
check() {
  local name=$1 before=$2 added=$3 removed=$4
  printf '%s' "$before" >"$magic_file"
  magic_add_block
  [ "$(cat "$magic_file"; echo .)" = "$added." ] ||
    fail "$name: after adding:"$'\n'"$(cat "$magic_file")"
  magic_add_block
  [ "$(cat "$magic_file"; echo .)" = "$added." ] || fail "$name: a second add changed the file"
  magic_remove_block
  [ "$(cat "$magic_file"; echo .)" = "$removed." ] ||
    fail "$name: after removing:"$'\n'"$(cat "$magic_file")"
}

check "Debian's stub" "$stub" "$stub$(block)"$'\n' "$stub"
check "the administrator's own magic" "$stub$admin" "$stub$admin$(block)"$'\n' "$stub$admin"
check "an empty file" "" "$(block)"$'\n' ""
old_block="$magic_begin"$'\n''0	string	OLD	an older version'$'\n'"$magic_end"$'\n'
check "an older block between the administrator's lines (an upgrade)" \
  "$stub$old_block$admin" "$stub$admin$(block)"$'\n' "$stub$admin"
# The end marker deleted by hand: from the begin marker on, nothing is certainly the block.
cut_block="$magic_begin"$'\n''0	string	OLD	an older version'$'\n'
check "a begin marker without its end" "$stub$cut_block$admin" \
  "$stub$cut_block$admin$(block)"$'\n' "$stub$cut_block$admin"

# Owner and mode are kept; a link stays a link, and its target is edited.
printf '%s' "$stub" >"$work/real-magic"
chmod 640 "$work/real-magic"
ln -sf real-magic "$magic_file"
magic_add_block
[ -L "$magic_file" ] || fail "the link /etc/magic was replaced by a file"
grep -qx "$magic_begin" "$work/real-magic" || fail "the link's target has no block"
[ "$(stat -c %a "$work/real-magic")" = 640 ] || fail "the mode changed"
magic_remove_block
[ "$(cat "$work/real-magic"; echo .)" = "$stub." ] || fail "the link's target is not as it was"

# Without the file (libmagic1 not installed) nothing is made.
rm -f "$magic_file"
magic_add_block
[ ! -e "$magic_file" ] || fail "a magic file was made where there was none"
magic_remove_block

[ -z "$(find "$work" -name 'magic.jwfilter-*')" ] || fail "a temporary file was left"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all cases passed"
