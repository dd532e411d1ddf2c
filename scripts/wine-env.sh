# Sourced by the scripts that run Windows programs: a private Wine prefix
# under the build folder, one wineserver for the whole run, and a virtual
# display for tests that open windows. Call wine_start DIR, then wine_stop.

wine_start() {
  local build_dir=$1
  export WINEPREFIX="$build_dir/wineprefix"
  export WINEDEBUG=-all
  export WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # The display comes first: Wine's desktop process, started with the
  # services below, opens no window later if it found no display.
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    local n=90
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    QEL_XVFB_PID=$!
    export DISPLAY=":$n"
    local tries=0
    while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
  fi
  wineserver -p
  # Start Wine's services now, detached: a service started by the first test
  # would inherit the test runner's output pipe and keep it open.
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "${QEL_XVFB_PID:-}" ]; then
    kill "$QEL_XVFB_PID" 2>/dev/null || true
    unset DISPLAY QEL_XVFB_PID
  fi
}
