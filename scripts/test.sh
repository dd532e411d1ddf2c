#!/usr/bin/env bash
# Builds every preset and runs every test: native (ASan+UBSan), the
# concurrency tests under ThreadSanitizer, the fuzz harnesses for a bounded
# time, and the Windows build under Wine. Exits non-zero on any failure.
#
# Usage: scripts/test.sh [preset ...] [-- ctest arguments]
#   presets: native native-tsan fuzz native-release windows (default: all);
#   the ctest arguments go to every ctest run, e.g. -- -R TLabel.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all_presets=(native native-tsan fuzz native-release windows)
presets=()
ctest_args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    ctest_args=("$@")
    break
  fi
  case " ${all_presets[*]} " in
    *" $1 "*) presets+=("$1") ;;
    *) echo "test.sh: unknown preset $1 (one of: ${all_presets[*]})"; exit 2 ;;
  esac
  shift
done
[ ${#presets[@]} -gt 0 ] || presets=("${all_presets[@]}")
wanted() { case " ${presets[*]} " in *" $1 "*) return 0 ;; esac; return 1; }

bash scripts/setup.sh || exit 1
fuzz_seconds=${QEL_FUZZ_SECONDS:-60}
jobs=$(nproc)
status=0
summary=()
total_passed=0
total_failed=0
# What failed, printed again at the very end, where a short log still shows it.
failures=()

configure_and_build() {
  cmake --preset "$1" >"build/$1.configure.log" 2>&1 || { cat "build/$1.configure.log"; return 1; }
  cmake --build --preset "$1" -j "$jobs"
}

run_ctest() {
  local preset=$1 log="build/$1.ctest.log"
  ctest --preset "$preset" ${ctest_args[@]+"${ctest_args[@]}"} 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  summary+=("$preset: $line")
  while IFS= read -r failed; do failures+=("$preset: $failed"); done < <(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ')
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    total_failed=$((total_failed + BASH_REMATCH[1]))
    total_passed=$((total_passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  return "$rc"
}

mkdir -p build

if wanted native; then
  echo "=== native (ASan+UBSan)"
  if configure_and_build native; then run_ctest native || status=1; else summary+=("native: build failed"); status=1; fi
fi

if wanted native-tsan; then
  echo "=== native-tsan (ThreadSanitizer, the tests labelled concurrency)"
  if configure_and_build native-tsan; then
    run_ctest native-tsan || status=1
  else summary+=("native-tsan: build failed"); status=1; fi
fi

if wanted fuzz; then
  echo "=== fuzz (libFuzzer, ${fuzz_seconds}s each, side by side)"
  if configure_and_build fuzz; then
    fuzz_log=build/fuzz.run.log
    QEL_FUZZ_NO_BUILD=1 bash scripts/fuzz.sh "$fuzz_seconds" 2>&1 | tee "$fuzz_log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    summary+=("$(grep -E '^fuzz: [0-9]+ of [0-9]+ harnesses ran clean' "$fuzz_log" | tail -n 1)")
    while IFS= read -r failed; do failures+=("$failed"); done < <(grep -E '^fuzz: fuzz_[A-Za-z0-9]+: ' "$fuzz_log")
  else summary+=("fuzz: build failed"); status=1; fi
fi

if wanted native-release; then
  echo "=== native-release (demo and benchmark programs)"
  if configure_and_build native-release; then summary+=("native-release: built"); else summary+=("native-release: build failed"); status=1; fi
fi

if wanted windows; then
  echo "=== windows (MinGW-w64, tests under Wine; the import checks of the DLLs are among them)"
  if configure_and_build windows; then
    source scripts/wine-env.sh
    wine_start "$root/build/windows"
    run_ctest windows || status=1
    wine_stop
  else summary+=("windows: build failed"); status=1; fi
fi

echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "tests: $total_passed passed, $total_failed failed"
[ ${#failures[@]} -eq 0 ] || printf 'failed: %s\n' "${failures[@]}"
exit $status
