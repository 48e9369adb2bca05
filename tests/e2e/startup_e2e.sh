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

for tool in Xvfb xdpyinfo; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done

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

# An empty folder: the game ends by itself within 5 s, not 0, naming the folder.
mkdir "$work/empty"
cd "$work/empty"
start=$(date +%s%N)
SDL_AUDIODRIVER=dummy "$BIN" >"$work/empty.log" 2>&1 &
GPID=$!
for _ in $(seq 100); do kill -0 "$GPID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$GPID" 2>/dev/null && fail "the game still runs 5 s after a start without data"
wait "$GPID"
status=$?
GPID=""
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$ms" -le 5000 ] || fail "a start without data took $ms ms to end"
[ "$status" -ne 0 ] || fail "a start without data ended with status 0"
grep -q "$work/empty" "$work/empty.log" || fail "the message does not name the folder: $(cat "$work/empty.log")"
grep -q -- '--data' "$work/empty.log" || fail "the message does not say how to start: $(cat "$work/empty.log")"
[ -e "$work/empty/Debug.txt" ] && fail "a start without data wrote Debug.txt"
echo "a start without data ended in $ms ms with status $status"

# --data from the same empty folder: the game runs.
SDL_AUDIODRIVER=dummy "$BIN" --data "$GAME" >"$work/data.log" 2>&1 &
GPID=$!
sleep 3
kill -0 "$GPID" 2>/dev/null || fail "the game with --data ended: $(cat "$work/data.log")"
[ -s "$work/data.log" ] && fail "the game with --data reported: $(cat "$work/data.log")"
echo "passed"
exit 0
