#!/usr/bin/env bash
# Runs the Windows thread, thread-action and pool test programs N times in a
# row under Wine (default 300), while other test programs run beside them as
# load. A program that has not exited after its time-out counts as a hang.
# Not part of the test command: run it after a change to the thread code.
# Usage: scripts/stress.sh [N]   (build the windows preset first)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-300}
bin="$root/build/windows/bin"
wine=/usr/lib/wine/wine64
programs=(base_CThreadTest base_ThreadActionTest base_ThreadPoolTest base_SystemThreadTest)
limit=120
for program in "${programs[@]}"; do
  [ -f "$bin/$program.exe" ] || { echo "stress: $bin/$program.exe is missing; build the windows preset"; exit 1; }
done

source scripts/wine-env.sh
wine_start "$root/build/windows"
logs=$(mktemp -d)
stop="$logs/stop"

# Load: every other test program, one after the other, until told to stop.
load() {
  while [ ! -e "$stop" ]; do
    for exe in "$bin"/*Test.exe; do
      [ -e "$stop" ] && return
      case " ${programs[*]} " in *" $(basename "$exe" .exe) "*) continue ;; esac
      timeout "$limit" "$wine" "$exe" >/dev/null 2>&1
    done
  done
}
load &
load_pid=$!

hangs=0 failures=0
for ((run = 1; run <= runs; run++)); do
  for program in "${programs[@]}"; do
    log="$logs/$program.log"
    timeout "$limit" "$wine" "$bin/$program.exe" >"$log" 2>&1
    rc=$?
    if [ "$rc" -eq 124 ]; then
      hangs=$((hangs + 1))
      echo "stress: run $run: $program did not exit within ${limit}s; its output:"; tail -n 20 "$log"
    elif [ "$rc" -ne 0 ]; then
      failures=$((failures + 1))
      echo "stress: run $run: $program failed ($rc); its output:"; tail -n 40 "$log"
    fi
  done
  [ $((run % 25)) -eq 0 ] && echo "stress: $run of $runs runs, $hangs hangs, $failures failures"
done

touch "$stop"
wait "$load_pid"
wine_stop
rm -rf "$logs"
echo "stress: $runs runs of ${#programs[@]} programs: $hangs hangs, $failures failures"
[ "$hangs" -eq 0 ] && [ "$failures" -eq 0 ]
