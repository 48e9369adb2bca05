# Sourced by the end-to-end tests: a scratch folder, a cleanup that stops the
# game (GPID) and the X server (XPID), an Xvfb on a free display, and what
# the tests of several games share: the tools they need, a game folder of
# their own and a free port.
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
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # Without auto-repeat (-r): a key a busy machine happens to hold longer
    # than meant must not turn into several presses.
    Xvfb ":$n" -screen 0 "${3:-640x480}x24" -r -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    XPID=$!
    export DISPLAY=":$n"
    # Ours once it answers while it still runs: an Xvfb that lost the number
    # to another test started at the same moment has exited, and the next
    # number is tried.
    for _ in $(seq 200); do
      kill -0 "$XPID" 2>/dev/null || break
      xdpyinfo >/dev/null 2>&1 && kill -0 "$XPID" 2>/dev/null && { DNUM=$n; return 0; }
      sleep 0.05
    done
    kill "$XPID" 2>/dev/null
    wait "$XPID" 2>/dev/null
  done
  skip "no X display started in $first-$last: $(head -c 300 "$work/xvfb.log")"
}

# require_tools TOOL...: skips the test when one of them is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# link_game_folder GAMEDIR: a folder of the test's own ($work/game) whose
# entries are links to the game's, made the current folder, so what the
# games write stays in the scratch folder.
link_game_folder() {
  local entry
  mkdir "$work/game"
  for entry in "$1"/*; do ln -s "$entry" "$work/game/"; done
  cd "$work/game" || skip "cannot enter $work/game"
}

# free_udp_port [ADDRESS]: a UDP port nothing uses now on ADDRESS (every
# address unless told), printed.
free_udp_port() {
  python3 -c 'import socket, sys; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' "${1:-}"
}
