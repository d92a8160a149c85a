#!/usr/bin/env bash
# Installs the Debian packages a job needs, when they are missing: the one list of them, in groups.
#   scripts/deps.sh [GROUP...]     (default: all)
#   build   the compiler, CMake, python3 (it writes a table at build time) and the libraries of the
#           release build of jwfilter, jwconvert and jwmake (the demo preset; scripts/demo.sh)
#   test    what the test suite adds: the test and benchmark frameworks, the Python package's
#           build and tests, the tools the outputs are checked with, file(1), the MIME database,
#           man and the Debian packaging tools, and clang for the fuzz targets and the format check
#   web     the browser page: Emscripten builds its module (its optimiser runs on node with
#           acorn), and the page's test drives headless Chromium and installs axe-core with npm
#   all     every group
set -euo pipefail
declare -A groups
groups[build]="cmake g++ make pkg-config python3 libcli11-dev nlohmann-json3-dev libfmt-dev
               libxml2-dev libisal-dev zlib1g-dev"
groups[test]="googletest libgtest-dev libbenchmark-dev libzip-dev
              pybind11-dev python3-dev python3-pytest python3-distributed
              python3-html5lib unrtf cmark-gfm pandoc binutils unzip libreoffice-writer-nogui poppler-utils
              file shared-mime-info libglib2.0-bin xdg-utils libfile-mimeinfo-perl man-db dpkg-dev
              clang libclang-rt-14-dev clang-format
              epubcheck python3-jsonschema recollcmd desktop-file-utils"
groups[web]="emscripten node-acorn chromium npm"

wanted=("$@")
((${#wanted[@]})) || wanted=(all)
packages=()
for group in "${wanted[@]}"; do
  if [ "$group" = all ]; then
    packages+=(${groups[build]} ${groups[test]} ${groups[web]})
  elif [ -n "${groups[$group]:-}" ]; then
    packages+=(${groups[$group]})
  else
    echo "deps.sh: no group '$group' (build, test, web, all)" >&2
    exit 2
  fi
done

missing=()
for p in "${packages[@]}"; do
  # A nodejs that is not Debian's brings its own npm, and Debian's npm would conflict with it.
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq || true
  # Another install running at the same time (a second checkout's tests) holds the lock for a while.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi
