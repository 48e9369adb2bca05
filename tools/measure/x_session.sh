# Sourced by the measuring scripts: their arguments (GAME_BINARY GAME_DIR
# [SECONDS]), a work folder, an X server on display :$1 of size $2, a game
# folder of links in the work folder, and the CPU time of a process.
#   . x_session.sh; start_x NUMBER WxHxDEPTH
set -eu
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BIN=$(readlink -f "$1")
GAME=$(readlink -f "$2")
SECONDS_EACH=${3:-10}
work=$(mktemp -d)

start_x() {
  Xvfb ":$1" -screen 0 "$2" -nolisten tcp -noreset >/dev/null 2>&1 &
  XPID=$!
  export DISPLAY=:$1
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  mkdir "$work/game"
  for entry in "$GAME"/*; do ln -s "$entry" "$work/game/"; done
}

# CPU time in ns of every thread of process $1 so far. (%.0f: the %d of some
# awks stops at 2^31 ns, about 2 s of CPU time.)
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
