#!/usr/bin/env bash
# Measures the real game in a real X server: the CPU time it uses per second
# and the intervals between shown frames (median and 99th percentile), in the
# menu and in a running match.
#   tools/measure/frame_timing.sh build/src/hoverkin build/game [SECONDS]
# Needs Xvfb, xdotool, xdpyinfo and strace. A shown frame is the picture
# request the window sends to the X server (MIT-SHM PutImage); strace records
# only those writes, through a seccomp filter, so the game is barely slowed.
# CPU time is the sum over all the game's threads, from /proc. Also printed:
# the start-up time (from the game's exec to its first shown frame, the menu)
# and the game's peak memory (VmHWM) after the menu and after the match; and,
# where a C compiler is at hand, beside the match a bare program waking at
# 31 ms deadlines as the game does (wake_floor.c): the intervals a loaded
# machine gives any such loop, the floor under the game's own.
# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
cleanup() { kill "${TPID:-}" "${XPID:-}" ${floor:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# FRAME_TIMING_DISPLAY picks another display number where :77 is taken.
start_x "${FRAME_TIMING_DISPLAY:-77}" 640x480x24
cd "$work/game"
SDL_AUDIODRIVER=dummy strace -f --seccomp-bpf -e trace=writev,execve -ttt -o "$work/trace" "$BIN" >/dev/null 2>&1 &
TPID=$!
sleep 2
GPID=$(pgrep -P "$TPID" | head -1)

measure() {
  local label=$1 c0 c1 t0 t1
  c0=$(cpu_ns "$GPID"); t0=$(date +%s.%N)
  sleep "$SECONDS_EACH"
  c1=$(cpu_ns "$GPID"); t1=$(date +%s.%N)
  # PutImage of the shared-memory extension: minor opcode 3, length 10.
  grep -E 'writev\(.*iov_base="\\[0-9]+\\3\\n\\0' "$work/trace" |
    awk -v a="$t0" -v b="$t1" '$2 >= a && $2 <= b { if (p) printf "%.3f\n", ($2 - p) * 1000; p = $2 }' |
    sort -n >"$work/$label.intervals"
  local n med p99 max
  n=$(wc -l <"$work/$label.intervals")
  med=$(sed -n "$(( (n + 1) / 2 ))p" "$work/$label.intervals")
  p99=$(sed -n "$(( (n * 99 + 99) / 100 ))p" "$work/$label.intervals")
  max=$(tail -1 "$work/$label.intervals")
  awk -v l="$label" -v c="$((c1 - c0))" -v w="$(echo "$t1 - $t0" | bc)" -v n="$n" -v med="$med" -v p99="$p99" \
    -v max="$max" 'BEGIN { printf "%-6s cpu %.3f of one core | %d intervals | median %.1f ms, p99 %.1f ms, max %.1f ms\n",
                           l, c / (w * 1e9), n, med, p99, max }'
}
started=$(grep -m1 'execve(' "$work/trace" | awk '{ print $2 }')
shown=$(grep -m1 -E 'writev\(.*iov_base="\\[0-9]+\\3\\n\\0' "$work/trace" | awk '{ print $2 }')
awk -v a="$started" -v b="$shown" 'BEGIN { printf "start  first menu frame %.0f ms after the start\n", (b - a) * 1000 }'
peak() { awk -v l="$1" '/^VmHWM/ { printf "%-6s peak memory %.1f MB\n", l, $2 / 1024 }' /proc/"$GPID"/status; }
measure menu
peak menu
# Onto the game button and click: a match on the default map.
xdotool mousemove_relative -- 108 72
sleep 0.3
xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
sleep 2
floor=""
if cc -O2 -o "$work/wake_floor" "$HERE/wake_floor.c" 2>/dev/null; then
  "$work/wake_floor" "$((SECONDS_EACH * 1000 / 31))" >"$work/floor" &
  floor=$!
fi
measure match
peak match
if [ -n "$floor" ]; then
  wait "$floor" && echo "floor  bare sleeper beside the match: $(cat "$work/floor")"
fi
uptime | sed 's/.*\(load average\)/load   \1/'
