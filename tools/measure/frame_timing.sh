#!/usr/bin/env bash
# Measures the real game in a real X server: the CPU time it uses per second
# and the intervals between shown frames (median and 99th percentile), in the
# menu and in a running match.
#   tools/measure/frame_timing.sh build/src/hoverkin build/game [SECONDS]
# Needs Xvfb, xdotool, xdpyinfo and ltrace. Frames are timed by tracing the
# game's calls that present a page (SDL_RenderPresent) with ltrace; CPU time
# is read from /proc in a separate, untraced stretch.
set -eu
BIN=$(readlink -f "$1")
GAME=$(readlink -f "$2")
SECONDS_EACH=${3:-10}
work=$(mktemp -d)
cleanup() { kill "${GPID:-}" "${XPID:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

Xvfb :77 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=:77
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
mkdir "$work/game"
for entry in "$GAME"/*; do ln -s "$entry" "$work/game/"; done
cd "$work/game"
SDL_AUDIODRIVER=dummy "$BIN" >/dev/null 2>&1 &
GPID=$!
sleep 2

cpu_ns() { awk '{print $2}' "/proc/$GPID/schedstat"; }
measure() {
  local label=$1
  local c0 t0 c1 t1
  c0=$(cpu_ns); t0=$(date +%s%N)
  sleep "$SECONDS_EACH"
  c1=$(cpu_ns); t1=$(date +%s%N)
  ltrace -p "$GPID" -e SDL_RenderPresent -ttt -o "$work/$label.trace" >/dev/null 2>&1 &
  local tracer=$!
  sleep "$SECONDS_EACH"
  kill -INT "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  awk 'NR > 1 { printf "%.3f\n", ($2 - prev) * 1000 } { prev = $2 }' "$work/$label.trace" |
    sort -n >"$work/$label.intervals"
  local n med p99 max
  n=$(wc -l <"$work/$label.intervals")
  med=$(sed -n "$(( (n + 1) / 2 ))p" "$work/$label.intervals")
  p99=$(sed -n "$(( (n * 99 + 99) / 100 ))p" "$work/$label.intervals")
  max=$(tail -1 "$work/$label.intervals")
  awk -v l="$label" -v c="$((c1 - c0))" -v w="$((t1 - t0))" -v n="$n" -v med="$med" -v p99="$p99" -v max="$max" \
    'BEGIN { printf "%-6s cpu %.3f of one core | %d intervals | median %.1f ms, p99 %.1f ms, max %.1f ms\n",
             l, c / w, n, med, p99, max }'
}
measure menu
# Onto the game button and click: a match on the default map.
xdotool mousemove_relative -- 108 72
sleep 0.3
xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
sleep 2
measure match
