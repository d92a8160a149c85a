#!/usr/bin/env bash
# The Debian package as a user gets it: made with cpack from this build, installed with apt-get,
# used as a user would (file, xdg-mime, man, the installed jwconvert, jwconvert-open and Python
# package), then purged, after which the machine is as it was before: /etc/magic byte for byte,
# no file of the package left, file(1) and the MIME database saying what they said before.
#
#   package_test.sh run CPACK BUILD_DIR WORK_DIR DOCUMENT
#   package_test.sh cleanup WORK_DIR
#
# Needs root and apt-get; exits 77 (skipped) without them, or when jwfilter is already installed
# on the machine, which the test would replace. WORK_DIR/installed marks a package this test
# installed and has not yet purged: the cleanup step (run by ctest after the test, however the
# test ended) purges it. What a faulty package leaves behind after its purge (its block in
# /etc/magic, a directory of its own) is reported, then put back as it was.
set -euo pipefail
readonly skipped=77
mode=$1

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -q "$@"
}

purge_if_ours() {
  local work=$1
  [ -e "$work/installed" ] || return 0
  if ! apt_get purge -y jwfilter >"$work/purge.log" 2>&1; then
    # A run killed inside dpkg leaves it interrupted, and apt does nothing until that is finished.
    dpkg --configure -a >>"$work/purge.log" 2>&1 || true
    apt_get purge -y jwfilter >>"$work/purge.log" 2>&1 || {
      cat "$work/purge.log" >&2
      return 1
    }
  fi
  rm -f "$work/installed"
}

# The package's paths that exist now, from the list of them.
present_paths() {
  while read -r path; do [ ! -e "$path" ] && [ ! -L "$path" ] || echo "$path"; done <"$1"
}

# Puts back what the saved state of an install says was there, once.
restore() {
  local work=$1 path
  if [ -e "$work/magic.before" ] && ! cmp -s "$work/magic.before" /etc/magic; then
    echo "restoring /etc/magic as it was before the install" >&2
    cp -p "$work/magic.before" /etc/magic
  fi
  if [ -e "$work/present.before" ]; then
    present_paths "$work/package.paths" | comm -13 "$work/present.before" - |
      while read -r path; do
        echo "removing $path, left behind by the package" >&2
        rm -rf -- "$path"
      done
  fi
  rm -f "$work/magic.before" "$work/present.before"
}

if [ "$mode" = cleanup ]; then
  [ -d "$2" ] || exit 0
  [ ! -e "$2/installed" ] || echo "purging the jwfilter package the test left installed" >&2
  purge_if_ours "$2"
  restore "$2"
  exit 0
fi

cpack=$2 build=$3 work=$4 document=$5
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root" >&2
  exit $skipped
fi
if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  echo "skipped: apt-get is not available" >&2
  exit $skipped
fi
# What an earlier run could not purge (it was killed with its cleanup) goes first.
purge_if_ours "$work"
restore "$work"
status=$(dpkg-query -W -f='${db:Status-Abbrev}' jwfilter 2>/dev/null || true)
if [ -n "$status" ] && [ "${status:1:1}" != n ]; then
  echo "skipped: jwfilter is installed on this machine (dpkg status '$status');" \
       "the test would replace it" >&2
  exit $skipped
fi
for tool in dpkg-shlibdeps file xdg-mime mimetype man update-mime-database pkg-config; do
  command -v "$tool" >/dev/null ||
    { echo "$tool is missing: bash scripts/deps.sh installs it" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/home"
cp "$document" "$work/x.jw"
# Without an extension, so that only the content can tell.
cp "$document" "$work/document"
cd "$work"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# expect WHAT EXPECTED COMMAND...: the command's standard output must be EXPECTED.
expect() {
  local what=$1 expected=$2 got
  shift 2
  got=$("$@" 2>"$work/stderr") || { fail "$what: '$*' failed: $(cat "$work/stderr")"; return; }
  [ "$got" = "$expected" ] || fail "$what: '$*' said '$got', not '$expected'"
}
# A user's plain environment: nothing of the build's (PYTHONPATH, JWFILTER_LIBRARY) reaches the
# installed programs.
as_user() {
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 "$@"
}
# What file(1) and the MIME database say of the documents, before and after.
identification() {
  as_user file -b x.jw || echo "file failed"
  as_user file -b --mime-type x.jw || echo "file --mime-type failed"
  as_user xdg-mime query filetype x.jw || echo "xdg-mime failed"
  as_user xdg-mime query filetype document || echo "xdg-mime failed"
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/deb/jwfilter_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "cpack made no single jwfilter_*.deb in $work/deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

# The package must need nothing this machine lacks: it was built here, against what is here.
apt_get install -s --no-install-recommends "$deb" >"$work/simulated.log" 2>&1 ||
  { cat "$work/simulated.log" >&2; exit 1; }
extra=$(awk '$1 == "Inst" && $2 != "jwfilter" { printf "%s ", $2 }' "$work/simulated.log")
[ -z "$extra" ] || { echo "installing $deb would also install: $extra" >&2; exit 1; }

# The state to come back to.
[ ! -e /etc/magic ] || cp -p /etc/magic "$work/magic.before"
identification >"$work/identification.before"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' |
  sort >"$work/package.paths"
present_paths "$work/package.paths" >"$work/present.before"

touch "$work/installed"
trap 'purge_if_ours "$work" || true; restore "$work"' EXIT
apt_get install -y --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }

expect "file(1) names the format" "JustWrite/Q&A Write document, layout version 3" \
  as_user file -b x.jw
expect "file(1) gives the MIME type" application/x-justwrite as_user file -b --mime-type x.jw
expect "xdg-mime knows the type" application/x-justwrite as_user xdg-mime query filetype x.jw
expect "xdg-mime knows the type by content" application/x-justwrite \
  as_user xdg-mime query filetype document
expect "man finds jwconvert's page" /usr/share/man/man1/jwconvert.1 as_user man -w jwconvert
expect "man finds jwmake's page" /usr/share/man/man1/jwmake.1 as_user man -w jwmake

# The installed jwconvert converts as the built one does, and finds its DOCX module installed.
"$build/bin/jwconvert" -t text x.jw >"$work/built.txt"
expect "the installed jwconvert converts" "$(cat "$work/built.txt")" \
  as_user /usr/bin/jwconvert -t text x.jw
as_user /usr/bin/jwconvert -t docx -o x.docx x.jw 2>"$work/stderr" &&
  [ "$(head -c 2 x.docx)" = PK ] || fail "the installed jwconvert writes no DOCX: $(cat "$work/stderr")"
filter=$(as_user pkg-config --variable=filterlibrary jwfilter || true)
[ -n "$filter" ] && [ "$(readlink -f "$filter")" = /usr/lib/libjwfilter.so ] ||
  fail "pkg-config's filterlibrary is '$filter', not the installed filter"

# A double-click: the desktop entry is the MIME type's handler, and jwconvert-open converts the
# document to ODT in the user's cache and hands it to xdg-open (here a command that records it).
expect "the desktop entry opens the documents" jwconvert-open.desktop \
  as_user xdg-mime query default application/x-justwrite
mkdir -p "$work/fake"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\n' "$work" >"$work/fake/xdg-open"
chmod +x "$work/fake/xdg-open"
env -i PATH="$work/fake:/usr/bin:/bin" HOME="$work/home" /usr/bin/jwconvert-open x.jw \
  2>"$work/stderr" || fail "the installed jwconvert-open failed: $(cat "$work/stderr")"
case $(cat "$work/opened" 2>/dev/null) in
  "$work/home/.cache/jwfilter/x-"*.odt) ;;
  *) fail "jwconvert-open opened '$(cat "$work/opened" 2>/dev/null)', no ODT in the cache" ;;
esac
for part in mimemap mimeconf mimeview; do
  [ -f "/usr/share/jwfilter/recoll/$part" ] || fail "the Recoll handler's $part is not installed"
done

if grep -q '/dist-packages/jwfilter/__init__.py$' "$work/package.paths"; then
  expect "the Python package converts" "$(cat "$work/built.txt")" as_user /usr/bin/python3 -c \
    'import jwfilter, sys; print(jwfilter.convert(sys.argv[1], to="text"), end="")' x.jw
  bundled=$(as_user /usr/bin/python3 -c \
    'from jwfilter import batch; print(batch.bundled_jwconvert())' 2>&1) || true
  as_user "$bundled" -t docx -o batch.docx x.jw 2>"$work/stderr" ||
    fail "the Python package's jwconvert ($bundled) cannot write DOCX: $(cat "$work/stderr")"
fi

trap - EXIT
purge_if_ours "$work"
status=$(dpkg-query -W -f='${db:Status-Abbrev}' jwfilter 2>/dev/null || true)
[ -z "$status" ] || [ "${status:1:1}" = n ] || fail "jwfilter is still known to dpkg: '$status'"
present_paths "$work/package.paths" >"$work/present.after"
diff "$work/present.before" "$work/present.after" >"$work/left" ||
  fail "the package's paths are not as they were: $(cat "$work/left")"
if [ -e "$work/magic.before" ]; then
  cmp -s "$work/magic.before" /etc/magic || fail "/etc/magic differs from before the install"
fi
identification >"$work/identification.after"
diff "$work/identification.before" "$work/identification.after" >"$work/left" ||
  fail "file(1) or the MIME database say other than before: $(cat "$work/left")"

restore "$work"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed, used and purged $(basename "$deb")"
