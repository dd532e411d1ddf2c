#!/usr/bin/env bash
# Cross-builds libjpeg-turbo's static libjpeg for the Windows build from
# Debian's source package: build-folder/libjpeg-turbo/{src,build,install}.
# Usage: libjpeg-windows.sh BUILD_FOLDER TOOLCHAIN_FILE
set -euo pipefail
root=$1/libjpeg-turbo
toolchain=$2
install=$root/install
[ -f "$install/lib/libjpeg.a" ] && exit 0

mkdir -p "$root/fetch"
if ! ls -d "$root"/fetch/libjpeg-turbo-*/ >/dev/null 2>&1; then
  (cd "$root/fetch" && apt-get source libjpeg-turbo >"$root/fetch.log" 2>&1) || {
    cat "$root/fetch.log"; exit 1; }
fi
src=$(ls -d "$root"/fetch/libjpeg-turbo-*/ | head -n 1)
cmake -S "$src" -B "$root/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DCMAKE_INSTALL_PREFIX="$install" -DCMAKE_POSITION_INDEPENDENT_CODE=ON >"$root/configure.log" 2>&1 || {
  cat "$root/configure.log"; exit 1; }
cmake --build "$root/build" --target jpeg-static >"$root/build.log" 2>&1 || { tail -n 40 "$root/build.log"; exit 1; }
mkdir -p "$install/lib" "$install/include"
cp "$root/build/libjpeg.a" "$install/lib/"
cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$root/build/jconfig.h" "$install/include/"
