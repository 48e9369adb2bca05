#!/usr/bin/env bash
# End to end: the real binary's command line and its start in the wrong
# folder. Started where there is no game data, it must say what is missing
# and where it looked, and end by itself with a failure status; --data
# points it at its folder; --help and --version answer and exit.
#   startup_e2e.sh HOVERKIN GAMEDIR
# Exit 77 (skipped) when no X server can be started here.
set -u
BIN=$1
GAME=$2

fail() { echo "FAILED: $*"; exit 1; }
. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/screen_checks.sh"

for tool in Xvfb xdpyinfo xdotool; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done

# Answers that need no window.
"$BIN" --version >"$work/out" 2>&1 || fail "--version failed: $(cat "$work/out")"
grep -qx 'hoverkin 1\.0' "$work/out" || fail "--version says: $(cat "$work/out")"
"$BIN" --help >"$work/out" 2>&1 || fail "--help failed"
grep -q -- '--data' "$work/out" || fail "--help does not name --data"
"$BIN" --no-such-option >"$work/out" 2>&1
[ $? -eq 2 ] || fail "an unknown option does not end with status 2"
grep -q -- '--no-such-option' "$work/out" || fail "the unknown option is not named: $(cat "$work/out")"
"$BIN" --data "$work/none" >"$work/out" 2>&1
[ $? -eq 2 ] || fail "a missing --data folder does not end with status 2"
grep -q "$work/none" "$work/out" || fail "the missing --data folder is not named: $(cat "$work/out")"

start_xvfb 141 190

# An empty folder: the game says why on its page, naming the folder, and
# the page stays until a key is pressed (or 15 s pass), then the game ends
# with a failure status.
mkdir "$work/empty"
cd "$work/empty"
said_why() { grep -q -- '--data' "$work/empty.log"; }
ended_failing() {
  until_true gone "$GPID" || fail "the game still runs after a start without data"
  wait "$GPID"
  status=$?
  GPID=""
  [ "$status" -ne 0 ] || fail "a start without data ended with status 0"
}
SDL_AUDIODRIVER=dummy "$BIN" >"$work/empty.log" 2>&1 &
GPID=$!
until_true said_why || fail "no message after a start without data: $(cat "$work/empty.log")"
until_true xdotool search --onlyvisible --name "Hoverkin 1.0" >/dev/null 2>&1 || fail "no page saying why"
# Once the page shows it stays: still there a while later (it went after
# 1.6 s once), however slowly the machine runs.
sleep 3
kill -0 "$GPID" 2>/dev/null || fail "the page saying why went by itself within 3 s"
xdotool key space
ended_failing
grep -q "$work/empty" "$work/empty.log" || fail "the message does not name the folder: $(cat "$work/empty.log")"
[ -e "$work/empty/Debug.txt" ] && fail "a start without data wrote Debug.txt"
# Without a key, the page goes by itself after 15 s.
SDL_AUDIODRIVER=dummy "$BIN" >"$work/empty.log" 2>&1 &
GPID=$!
until_true said_why || fail "no message after the second start without data"
start=$SECONDS
ended_failing
[ $((SECONDS - start)) -ge 14 ] || fail "the page went after $((SECONDS - start)) s, before its 15 s"
echo "a start without data: the page stayed until a key, or $((SECONDS - start)) s"

# --data from the same empty folder: the game runs.
SDL_AUDIODRIVER=dummy "$BIN" --data "$GAME" >"$work/data.log" 2>&1 &
GPID=$!
sleep 3
kill -0 "$GPID" 2>/dev/null || fail "the game with --data ended: $(cat "$work/data.log")"
[ -s "$work/data.log" ] && fail "the game with --data reported: $(cat "$work/data.log")"
echo "passed"
exit 0
