#!/usr/bin/env bash
# End to end: an error box waits for the player, and SIGTERM or SIGINT still
# closes the game while it is open. The box is brought up by a settings file
# the game cannot read (a folder of that name) at a --modern start.
#   error_box_e2e.sh HOVERKIN GAMEDIR
# Exit 77 (skipped) when no X server can be started here.
set -u
BIN=$1
GAME=$2

fail() { echo "FAILED: $*"; exit 1; }
. "$(dirname "$0")/x_session.sh"

for tool in Xvfb xdpyinfo; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
start_xvfb 291 340

mkdir -p "$work/config/hoverkin/settings.ini" "$work/data"
# A background job of a script without job control ignores SIGINT from the
# start; with it, the game gets the signal as from a terminal.
set -m
for signal in TERM INT; do
  SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    "$BIN" --modern --data "$GAME" >"$work/$signal.log" 2>&1 &
  GPID=$!
  for _ in $(seq 200); do grep -q "settings.ini" "$work/$signal.log" && break; sleep 0.05; done
  grep -q "settings.ini" "$work/$signal.log" || fail "no message about the settings: $(cat "$work/$signal.log")"
  # The box waits for the player.
  sleep 0.5
  kill -0 "$GPID" 2>/dev/null || fail "the game ended with the box open: $(cat "$work/$signal.log")"
  kill -"$signal" "$GPID"
  start=$(date +%s%N)
  for _ in $(seq 200); do kill -0 "$GPID" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$GPID" 2>/dev/null && fail "the game still runs 10 s after SIG$signal with the error box open"
  wait "$GPID"
  status=$?
  GPID=""
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$status" -eq 0 ] || fail "SIG$signal with the box open ended with status $status"
  echo "SIG$signal closed the game with its error box open in $ms ms"
done
echo "passed"
exit 0
