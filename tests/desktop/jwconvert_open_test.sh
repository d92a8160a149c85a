#!/usr/bin/env bash
# jwconvert-open, as the desktop entry runs it, with xdg-open replaced by a command that records
# its arguments: documents whose names hold spaces, quotes or a leading dash open as ODT in the
# user's cache directory, made 0700; two documents of one name do not share an output; nothing
# is left behind by a failed conversion; a cache directory that is a planted link is refused.
# The desktop entry passes desktop-file-validate. Run by CTest:
#   jwconvert_open_test.sh OPENER DESKTOP_ENTRY JWCONVERT_DIR DOCUMENT
set -uo pipefail
opener=$1 entry=$2 bindir=$3 document=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fake" "$work/home" "$work/a" "$work/b"
cat >"$work/fake/xdg-open" <<'FAKE'
#!/bin/sh
# One argument a record, each ended by a NUL, so that any name is recorded as it is.
printf '%s\0' "$#" "$@" >>"$XDG_OPEN_RECORD"
FAKE
chmod +x "$work/fake/xdg-open"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Runs the opener as the desktop would, with only the fake opener and jwconvert on its PATH.
open_documents() {
  : >"$work/record"
  env -i HOME="$work/home" PATH="$work/fake:$bindir:/usr/bin:/bin" \
    XDG_OPEN_RECORD="$work/record" ${cache:+XDG_CACHE_HOME="$cache"} "$opener" "$@"
}
# The paths xdg-open was given, one per line (no name in this test holds a newline).
opened() {
  local -a fields
  mapfile -d '' fields <"$work/record"
  local i=0
  while [ $i -lt ${#fields[@]} ]; do
    [ "${fields[$i]}" = 1 ] || echo "xdg-open was given ${fields[$i]} arguments"
    echo "${fields[$((i + 1))]}"
    i=$((i + 2))
  done
}

names=("letter with spaces.jw" "it's a \"quoted\" name.jw" "-starts-with-dash.jw")
for name in "${names[@]}"; do cp "$document" "$work/a/$name"; done
cp "$document" "$work/b/letter with spaces.jw"

# Names as a file manager passes them: absolute for %F, and relative ones from the shell.
cache=""
(cd "$work/a" && open_documents "${names[@]}") || fail "the opener failed on ${names[*]}"
mapfile -t outputs < <(opened)
[ ${#outputs[@]} -eq ${#names[@]} ] || fail "xdg-open was called ${#outputs[@]} times: ${outputs[*]}"
dir="$work/home/.cache/jwfilter"
[ "$(stat -c %a "$dir")" = 700 ] || fail "$dir is not 0700: $(stat -c %a "$dir")"
first_words=$("$bindir/jwconvert" -t text "$document" | tr -s ' \t\n' ' ' | cut -d' ' -f2-4)
[ -n "$first_words" ] || fail "jwconvert gives the document no text"
for i in "${!names[@]}"; do
  out=${outputs[$i]:-}
  stem=${names[$i]%.jw}
  case $out in
    "$dir/$stem-"*.odt) ;;
    *) fail "${names[$i]} was opened as '$out', not as $dir/$stem-HASH.odt" ;;
  esac
  [ -f "$out" ] || { fail "$out does not exist"; continue; }
  text=$(unzip -p "$out" content.xml | sed 's/<[^>]*>/ /g' | tr -s ' \t\n' ' ')
  [[ "$text" == *"$first_words"* ]] || fail "$out does not hold the document's text"
done
leftovers=$(find "$dir" -name '.*' -type f)
[ -z "$leftovers" ] || fail "temporaries left in $dir: $leftovers"

# The same name in another folder gets an output of its own; opening again replaces its own.
first=${outputs[0]:-}
open_documents "$work/b/letter with spaces.jw" || fail "the opener failed on b/"
other=$(opened)
[ -n "$other" ] && [ "$other" != "$first" ] || fail "two folders' documents share '$other'"
open_documents "$work/a/letter with spaces.jw" || fail "the opener failed on a second opening"
[ "$(opened)" = "$first" ] || fail "a second opening gave '$(opened)', not '$first'"
[ "$(find "$dir" -type f | wc -l)" -eq 4 ] || fail "$dir holds: $(ls -A "$dir")"

# XDG_CACHE_HOME is followed; a relative one is ignored, as the base directory rules say.
cache="$work/xdg-cache"
open_documents "$work/a/${names[0]}" || fail "the opener failed with XDG_CACHE_HOME"
case $(opened) in "$cache/jwfilter/"*.odt) ;; *) fail "XDG_CACHE_HOME not used: $(opened)" ;; esac
cache="relative/cache"
(cd "$work" && open_documents "$work/a/${names[0]}") || fail "the opener failed with a relative XDG_CACHE_HOME"
[ ! -e "$work/relative" ] || fail "a relative XDG_CACHE_HOME was used"

# Failures: a missing file, and a file that is no document, open nothing and leave nothing.
cache=""
cp /etc/hostname "$work/a/not-a-document.jw" 2>/dev/null || echo plain text >"$work/a/not-a-document.jw"
for bad in "$work/a/missing.jw" "$work/a/not-a-document.jw"; do
  before=$(find "$dir" | sort)
  if open_documents "$bad" 2>"$work/stderr"; then fail "$bad: the opener reported success"; fi
  [ ! -s "$work/record" ] || fail "$bad: xdg-open was called: $(opened)"
  [ "$(find "$dir" | sort)" = "$before" ] || fail "$bad: left files in $dir"
  [ -s "$work/stderr" ] || fail "$bad: no message"
done
# A damaged document opens with what could be recovered, and the exit status says it is damaged.
head -c "$(($(stat -c %s "$document") / 2))" "$document" >"$work/a/damaged.jw"
open_documents "$work/a/damaged.jw" 2>/dev/null
status=$?
[ $status -eq 4 ] || fail "a damaged document: exit status $status, not 4"
[ -n "$(opened)" ] && [ -f "$(opened)" ] || fail "a damaged document was not opened"

# A cache directory planted as a link to somewhere else is not written into.
rm -rf "$dir"
mkdir -p "$work/elsewhere"
ln -s "$work/elsewhere" "$dir"
if open_documents "$work/a/${names[0]}" 2>/dev/null; then fail "a linked cache directory was used"; fi
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the opener wrote through a planted link"
[ ! -s "$work/record" ] || fail "xdg-open was called through a planted link"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  grep -qx 'MimeType=application/x-justwrite;' "$entry" || fail "$entry has no MimeType line"
  grep -qx 'Exec=jwconvert-open %F' "$entry" || fail "$entry does not run jwconvert-open"
else
  echo "desktop-file-validate not run: desktop-file-utils is not installed"
fi

[ $failures -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "jwconvert-open: every check passed"
