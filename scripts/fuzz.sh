#!/usr/bin/env bash
# Runs every fuzz harness side by side for SECONDS (default 60), each on its
# own corpus under build/fuzz/corpus/ (seeded from fuzz/corpus/ and kept from
# run to run, so that deep runs build on each other), then prints each
# harness's executions a second. Builds the fuzz preset first unless
# QEL_FUZZ_NO_BUILD is set. Exits non-zero when a harness found a fault.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}

if [ -z "${QEL_FUZZ_NO_BUILD:-}" ]; then
  mkdir -p build
  cmake --preset fuzz >build/fuzz.configure.log 2>&1 || { cat build/fuzz.configure.log; exit 1; }
  cmake --build --preset fuzz -j "${QEL_JOBS:-8}" || exit 1
fi

# One harness run: its own corpus, absolute paths (a harness may change its
# working folder), the exit status tells whether it found a fault.
run_harness() {
  local harness=$1 name
  name=$(basename "$harness")
  local seeds="$root/fuzz/corpus/${name#fuzz_}" work="$root/build/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$work"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  "$harness" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$root/build/fuzz/$name-" "$work" >"$root/build/fuzz/$name.log" 2>&1
}

failed=0 count=0 pids=() names=() faulty=()
for harness in "$root"/build/fuzz/bin/fuzz_*; do
  [ -x "$harness" ] || continue
  run_harness "$harness" &
  pids+=($!) names+=("$(basename "$harness")")
done
for i in "${!pids[@]}"; do
  count=$((count + 1))
  if ! wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]} found a fault:"; tail -n 40 "$root/build/fuzz/${names[$i]}.log"
    failed=$((failed + 1)) faulty+=("${names[$i]}")
  fi
done
for name in "${names[@]}"; do
  # libFuzzer ends with "Done N runs in S second(s)".
  done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$root/build/fuzz/$name.log" | tail -n 1)
  if [[ $done_line =~ Done\ ([0-9]+)\ runs\ in\ ([0-9]+) ]] && [ "${BASH_REMATCH[2]}" -gt 0 ]; then
    printf '%-24s %8d exec/s\n' "$name" $((BASH_REMATCH[1] / BASH_REMATCH[2]))
  else
    printf '%-24s %8s\n' "$name" "no rate"
  fi
done
# The last lines are what a short log shows: name the faults there, with the
# input that shows each (libFuzzer prints it as Base64).
for name in "${faulty[@]}"; do
  echo "fuzz: $name: $(grep -E '^SUMMARY|^Base64' "$root/build/fuzz/$name.log" | tr '\n' ' ' | cut -c1-1500)"
done
echo "fuzz: $((count - failed)) of $count harnesses ran clean${faulty:+ (faults: ${faulty[*]})}"
[ "$failed" -eq 0 ]
