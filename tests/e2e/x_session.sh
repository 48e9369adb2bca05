# Sourced by the end-to-end tests: a scratch folder, a cleanup that stops the
# game (GPID) and the X server (XPID), and an Xvfb on a free display.
skip() { echo "SKIPPED: $*"; exit 77; }

work=$(mktemp -d)
XPID=""
GPID=""
cleanup() {
  [ -n "$GPID" ] && kill "$GPID" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb FIRST LAST [WxH]: an X server (640x480 unless told) on the
# first display number in that range nobody uses (each test has its own
# range, so tests run side by side); DISPLAY points at it. Skips the test
# when none starts.
start_xvfb() {
  local n first=$1 last=$2
  # E2E_DISPLAYS="FIRST LAST" narrows the range on a machine shared with others.
  [ -n "${E2E_DISPLAYS:-}" ] && read -r first last <<<"$E2E_DISPLAYS"
  DNUM=""
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DNUM=$n; break; }
  done
  [ -n "$DNUM" ] || skip "no free X display number"
  # Without auto-repeat (-r): a key a busy machine happens to hold longer
  # than meant must not turn into several presses.
  Xvfb ":$DNUM" -screen 0 "${3:-640x480}x24" -r -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  XPID=$!
  export DISPLAY=":$DNUM"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  xdpyinfo >/dev/null 2>&1 || skip "Xvfb did not start: $(head -c 300 "$work/xvfb.log")"
}
