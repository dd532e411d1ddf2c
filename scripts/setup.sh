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

# The Windows build cross-compiles libjpeg-turbo from Debian's source package.
sources=/etc/apt/sources.list.d/qel-deb-src.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  cat >"$sources" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  need_update=0
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ "$need_update" -eq 1 ]; then apt-get update; fi
