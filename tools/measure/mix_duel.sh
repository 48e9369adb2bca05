#!/usr/bin/env bash
# Records the sound of a 30 s duel (guns, rockets, bombs and explosions) in
# the real window under Xvfb through SDL's disk audio driver, once with the
# classic mix and once with the clean one, and prints for each: peak,
# samples at full scale, RMS, the loudest quarter second, and how much the
# two sides differ. The file has no header: its rate and channels are the
# ones the game says it opened the device with (in its log), never assumed.
#   tools/measure/mix_duel.sh HOVERKIN GAMEDIR [OUTDIR]
# Needs xvfb, xdotool, x11-utils, sox, python3.
set -eu
BIN=$(readlink -f "$1")
GAME=$(readlink -f "$2")
OUT=$(readlink -f "${3:-mix-duel}")
mkdir -p "$OUT"

for n in $(seq 191 240); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DNUM=$n; break; }
done
Xvfb ":$DNUM" -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XPID=$!
trap 'kill $XPID 2>/dev/null; wait 2>/dev/null' EXIT
export DISPLAY=":$DNUM"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

tap() { xdotool keydown "$@"; sleep 0.1; xdotool keyup "$@"; }

duel() {  # MODE-ARG RAWFILE
  (cd "$GAME" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$2" exec "$BIN" "$1" 2>"$2.log") &
  local gpid=$!
  for _ in $(seq 200); do xdotool search --name "Hoverkin 1.0" >/dev/null 2>&1 && break; sleep 0.05; done
  sleep 2
  # The pointer from (85, 146) onto the game button, and a click.
  xdotool mousemove_relative -- 108 72; sleep 0.3
  xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
  sleep 1
  # Cheat mode, so that F12 can give the lives back: the duel must not end
  # before the 30 s are over.
  xdotool key ctrl+shift+F8
  local start=$SECONDS
  xdotool keydown y KP_Home
  while ((SECONDS - start < 30)); do
    tap w Up; sleep 0.2
    tap u KP_Up; sleep 0.5
    tap d Left; sleep 0.3
    tap u KP_Up; sleep 0.4
    tap i KP_Prior; sleep 0.4
    tap s Down; sleep 0.3
    tap a Right; sleep 0.3
    xdotool key F12
  done
  xdotool keyup y KP_Home
  kill "$gpid"; wait "$gpid" 2>/dev/null || true
}

report() {  # NAME RAWFILE
  local raw=$2 rate channels
  read -r rate channels <<<"$(sed -n 's/.*sound written at \([0-9]*\) Hz, \([0-9]*\) channels.*/\1 \2/p' "$raw.log" | tail -1)"
  [ -n "$rate" ] && [ "$channels" = 2 ] || { echo "$1: the game did not say how it wrote the sound: $(cat "$raw.log")" >&2; exit 1; }
  local fmt=(-t raw -r "$rate" -e signed -b 16 -c 2 -L)
  # The last 30 s: the duel without the menu before it.
  sox "${fmt[@]}" "$raw" "${fmt[@]}" "$OUT/$1-duel.raw" trim -30
  echo "== $1 ($rate Hz) =="
  sox "${fmt[@]}" "$OUT/$1-duel.raw" -n stats 2>&1 | grep -E "Pk lev dB|RMS lev dB|RMS Pk dB|Length s"
  python3 - "$OUT/$1-duel.raw" "$rate" <<'PY'
import array, math, sys
s = array.array('h'); s.frombytes(open(sys.argv[1], 'rb').read())
rate = int(sys.argv[2])
full = sum(1 for v in s if v in (32767, -32768))
print(f"samples at full scale: {full} of {len(s)} ({100.0 * full / len(s):.3f} %)")
w = rate // 4 * 2
best = max(math.sqrt(sum(v * v for v in s[i:i + w]) / w) for i in range(0, len(s) - w, w))
print(f"loudest quarter second: {20 * math.log10(best / 32768):.2f} dBFS RMS")
l, r = s[0::2], s[1::2]
diff = math.sqrt(sum((a - b) ** 2 for a, b in zip(l, r)) / len(l))
mid = math.sqrt(sum(((a + b) / 2) ** 2 for a, b in zip(l, r)) / len(l))
print(f"side (L-R) RMS: {20 * math.log10(max(diff, 1e-9) / 32768):.2f} dBFS, "
      f"{20 * math.log10(max(diff, 1e-9) / max(mid, 1e-9)):.2f} dB under the middle (L+R)/2")
PY
}

duel --classic "$OUT/classic.raw"
duel --modern "$OUT/modern.raw"
report classic "$OUT/classic.raw"
report modern "$OUT/modern.raw"
