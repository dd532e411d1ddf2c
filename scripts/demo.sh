#!/usr/bin/env bash
# Builds the library and runs the demo program on built-in sample content.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mkdir -p build
cmake --preset native-release >build/native-release.configure.log 2>&1 || { cat build/native-release.configure.log; exit 1; }
cmake --build --preset native-release --target qeldemo
./build/native-release/bin/qeldemo "$@"
