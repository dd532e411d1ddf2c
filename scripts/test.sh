#!/usr/bin/env bash
# Builds every preset and runs every test: native (ASan+UBSan), the
# concurrency tests under ThreadSanitizer, the fuzz harnesses for a bounded
# time, and the Windows build under Wine. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh || exit 1
fuzz_seconds=${QEL_FUZZ_SECONDS:-60}
jobs=$(nproc)
status=0
summary=()
total_passed=0
total_failed=0

configure_and_build() {
  cmake --preset "$1" >"build/$1.configure.log" 2>&1 || { cat "build/$1.configure.log"; return 1; }
  cmake --build --preset "$1" -j "$jobs"
}

run_ctest() {
  local preset=$1 log="build/$1.ctest.log"
  ctest --preset "$preset" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  summary+=("$preset: $line")
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    total_failed=$((total_failed + BASH_REMATCH[1]))
    total_passed=$((total_passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  return "$rc"
}

mkdir -p build

echo "=== native (ASan+UBSan)"
if configure_and_build native; then run_ctest native || status=1; else summary+=("native: build failed"); status=1; fi

echo "=== native-tsan (ThreadSanitizer)"
if configure_and_build native-tsan; then
  if [ -n "$(ctest --preset native-tsan -N | grep -E 'Test +#')" ]; then
    run_ctest native-tsan || status=1
  else
    summary+=("native-tsan: no concurrency tests yet")
  fi
else summary+=("native-tsan: build failed"); status=1; fi

echo "=== fuzz (libFuzzer, ${fuzz_seconds}s each, side by side)"
# One harness run: its own copy of the seed corpus, absolute paths (a harness
# may change its working folder), the exit status tells whether it found a fault.
run_harness() {
  local harness=$1 name
  name=$(basename "$harness")
  local corpus="$root/fuzz/corpus/${name#fuzz_}" work="$root/build/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  "$harness" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$root/build/fuzz/$name-" "$work" >"$root/build/fuzz/$name.log" 2>&1
}
if configure_and_build fuzz; then
  fuzz_failed=0 fuzz_count=0 pids=() names=()
  for harness in "$root"/build/fuzz/bin/fuzz_*; do
    [ -x "$harness" ] || continue
    run_harness "$harness" &
    pids+=($!) names+=("$(basename "$harness")")
  done
  for i in "${!pids[@]}"; do
    fuzz_count=$((fuzz_count + 1))
    if ! wait "${pids[$i]}"; then
      echo "fuzz: ${names[$i]} found a fault:"; tail -n 40 "$root/build/fuzz/${names[$i]}.log"
      fuzz_failed=$((fuzz_failed + 1))
    fi
  done
  summary+=("fuzz: $((fuzz_count - fuzz_failed)) of $fuzz_count harnesses ran clean")
  [ "$fuzz_failed" -eq 0 ] || status=1
else summary+=("fuzz: build failed"); status=1; fi

echo "=== native-release (demo and benchmark programs)"
if configure_and_build native-release; then summary+=("native-release: built"); else summary+=("native-release: build failed"); status=1; fi

echo "=== windows (MinGW-w64, tests under Wine)"
if configure_and_build windows; then
  source scripts/wine-env.sh
  wine_start "$root/build/windows"
  run_ctest windows || status=1
  wine_stop
  for dll in QELapi.dll QELJPeg.dll; do
    if x86_64-w64-mingw32-objdump -p "build/windows/bin/$dll" | grep 'DLL Name' | grep -viE 'kernel32|msvcrt|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|ws2_32|oleaut32|uuid|shlwapi|bcrypt|ntdll'; then
      echo "$dll imports a DLL that is not part of Windows"; status=1
    fi
  done
else summary+=("windows: build failed"); status=1; fi

echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "tests: $total_passed passed, $total_failed failed"
exit $status
