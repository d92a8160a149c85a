#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
packages=(cmake g++ make pkg-config googletest libgtest-dev libbenchmark-dev libcli11-dev
          nlohmann-json3-dev libfmt-dev python3-html5lib unrtf cmark-gfm pandoc binutils
          libxml2-dev libzip-dev unzip libreoffice-writer-nogui
          pybind11-dev python3-dev python3-pytest python3-distributed
          file shared-mime-info libglib2.0-bin xdg-utils libfile-mimeinfo-perl)
# The fuzz targets build with clang and its libFuzzer runtime; clang-format checks the style.
packages+=(clang libclang-rt-14-dev clang-format)
# The browser page: Emscripten builds its module (its optimiser runs on node with acorn), and the
# page's test drives headless Chromium.
packages+=(emscripten node-acorn chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
