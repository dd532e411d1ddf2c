#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian 12 machine (as root).
set -euo pipefail

packages=(
  cmake ninja-build g++ gcc clang lld llvm libclang-rt-14-dev
  googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 wine xvfb xauth fonts-wine
  nasm dpkg-dev libjpeg62-turbo-dev libjpeg-turbo-progs imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
