#!/usr/bin/env bash
# The game's CPU time in an idle match in the real window (scale 1) against a
# minimal SDL program showing a changing 640x480 16-bit page every 31 ms
# (present_floor.c), both running at the same time in one X server.
#   tools/measure/present_cpu.sh build/src/hoverkin build/game [SECONDS]
# Needs Xvfb, xdotool, xdpyinfo, a C compiler and SDL2's headers. CPU time is
# the sum over all of each program's threads, from /proc. PRESENT_CPU_DISPLAY=N
# uses display :N instead of :78.
# shellcheck source=x_session.sh
. "$(dirname "$0")/x_session.sh"
cleanup() { kill ${FPID:-} ${GPID:-} ${XPID:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# shellcheck disable=SC2046
cc -O2 -o "$work/present_floor" "$HERE/present_floor.c" $(pkg-config --cflags --libs sdl2)
start_x "${PRESENT_CPU_DISPLAY:-78}" 1280x1024x24
mkdir "$work/home"
# A window at scale 1, not the full screen.
mkdir -p "$work/home/hoverkin"
printf '[window]\nfullscreen = no\nscale = 1\n' >"$work/home/hoverkin/settings.ini"
cd "$work/game"
XDG_CONFIG_HOME="$work/home" SDL_AUDIODRIVER=dummy "$BIN" >"$work/game.log" 2>&1 &
GPID=$!
sleep 2
# A match from the menu: Return on the first button.
xdotool search --sync --pid "$GPID" >/dev/null 2>&1 || true
xdotool key Return
sleep 2
"$work/present_floor" $((SECONDS_EACH + 2)) &
FPID=$!
sleep 1

g0=$(cpu_ns "$GPID"); f0=$(cpu_ns "$FPID"); t0=$(date +%s.%N)
sleep "$SECONDS_EACH"
g1=$(cpu_ns "$GPID"); f1=$(cpu_ns "$FPID"); t1=$(date +%s.%N)
awk -v g=$((g1 - g0)) -v f=$((f1 - f0)) -v w="$(echo "$t1 - $t0" | bc)" 'BEGIN {
  printf "game   cpu %.4f of one core\nfloor  cpu %.4f of one core\nratio  %.2f\n", g / (w * 1e9), f / (w * 1e9), g / f }'
awk '/^VmHWM/ { printf "game   peak memory %.1f MB\n", $2 / 1024 }' /proc/"$GPID"/status
uptime | sed 's/.*\(load average\)/load   \1/'
