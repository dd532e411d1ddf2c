#!/usr/bin/env bash
# Builds the library and runs the demo program on built-in sample content,
# then prints the content file it wrote with qeldump and a few print options.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build
cmake --preset native-release >build/native-release.configure.log 2>&1 || { cat build/native-release.configure.log; exit 1; }
cmake --build --preset native-release --target qeldemo qeldump
./build/native-release/bin/qeldemo "$@" | tee build/qeldemo.out
content=$(tail -n 1 build/qeldemo.out)
echo
echo "qeldump $content -ex version -inj /parts/ spout note string '\"added by the dump\"' -c 2:"
./build/native-release/bin/qeldump "$content" -ex version -inj /parts/ spout note string '"added by the dump"' -c 2
