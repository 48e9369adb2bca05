#!/usr/bin/env bash
# End to end online: two real games side by side in one X server. One hosts
# from its command line; the other joins from the menu's online screen with
# the address typed into its field. The host's menu starts the match, both
# choppers fly on both screens, Escape (asked, then confirmed) on the joiner
# ends the match on both, both menus come back; the joiner quits and the host
# says the connection is lost, still running.
#   online_e2e.sh HOVERKIN GAMEDIR OUTDIR
# Exit 77 (skipped) when no X server can be started here.
set -u
BIN=$1
GAME=$2
OUT=$3
mkdir -p "$OUT"

. "$(dirname "$0")/x_session.sh"

for tool in Xvfb xdotool xdpyinfo import convert python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# Two 640 x 480 windows side by side.
start_xvfb_wide() {
  local n
  DNUM=""
  for n in $(seq 191 240); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DNUM=$n; break; }
  done
  [ -n "$DNUM" ] || skip "no free X display number"
  Xvfb ":$DNUM" -screen 0 1280x480x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  XPID=$!
  export DISPLAY=":$DNUM"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  xdpyinfo >/dev/null 2>&1 || skip "Xvfb did not start: $(head -c 300 "$work/xvfb.log")"
}
start_xvfb_wide

mkdir "$work/game"
for entry in "$GAME"/*; do ln -s "$entry" "$work/game/"; done
cd "$work/game"
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')

HPID=""
JPID=""
stop_games() {
  [ -n "$HPID" ] && kill "$HPID" 2>/dev/null
  [ -n "$JPID" ] && kill "$JPID" 2>/dev/null
}
trap 'stop_games; cleanup' EXIT

shots=0
fail() {
  echo "FAILED: $*"
  for f in "$work"/*.png; do [ -e "$f" ] && cp "$f" "$OUT/"; done
  echo "host output: $(head -c 1500 "$work/host.log" 2>/dev/null)"
  echo "joiner output: $(head -c 1500 "$work/join.log" 2>/dev/null)"
  echo "screenshots in $OUT"
  exit 1
}
shot() { import -window root "$work/$1.png" || fail "cannot take a screenshot"; shots=$((shots + 1)); }
# Pixels in a rectangle (W H X Y) of a shot passing an awk test on r, g, b.
count() {
  convert "$work/$1.png" -crop "$2x$3+$4+$5" +repage -depth 8 txt:- |
    awk -v test="$6" 'NR > 1 { gsub(/[(),]/, " ", $2); split($2, c, " "); r = c[1]; g = c[2]; b = c[3];
      if ((test == "lit" && r + g + b > 60) || (test == "green" && g > 100 && r < 60 && b < 60) ||
          (test == "p1" && g > 180 && r > 60 && r < 110 && b < 110) ||
          (test == "p2" && r > 200 && g > 60 && g < 100 && b < 90) ||
          (test == "warn" && r > 240 && g > 70 && g < 110 && b > 40 && b < 80) ||
          (test == "panel" && r < 30 && g < 35 && b > 36 && b < 60) ||
          (test == "white" && r > 200 && g > 200 && b > 200)) n++ } END { print n + 0 }'
}
# The topmost pixel that differs between two shots in a rectangle (-1: none).
difftop() {
  convert "$work/$1.png" "$work/$2.png" -compose difference -composite -crop "$3x$4+$5+$6" +repage \
    -threshold 8% -depth 8 txt:- |
    awk 'NR > 1 && $3 !~ /#000000/ { split($1, p, /[,:]/); if (top == "" || p[2] < top) top = p[2] }
      END { print (top == "" ? -1 : top) }'
}
# wait_for NAME W H X Y TEST MIN: shots until the count passes MIN (~20 s).
wait_for() {
  for _ in $(seq 40); do
    shot "$1"
    [ "$(count "$1" "$2" "$3" "$4" "$5" "$6")" -gt "$7" ] && return 0
    sleep 0.5
  done
  return 1
}
# The keyboard goes to one game's window at a time.
focus() { xdotool windowfocus "$1" 2>/dev/null; sleep 0.15; }
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
press() { for k in "$@"; do hold "$k" 0.08; sleep 0.08; done; }
window_of() {
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --all --pid "$1" --name "Hoverkin 1.0" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  echo "$w"
}

# Each game has its own settings: a window of the picture's size, and the
# joiner has never joined (an empty address field).
for who in host join; do
  mkdir -p "$work/config-$who/hoverkin"
  printf '[window]\nfullscreen = no\nscale = 1\n' >"$work/config-$who/hoverkin/settings.ini"
done
export XDG_DATA_HOME=$work/data

XDG_CONFIG_HOME=$work/config-host SDL_AUDIODRIVER=dummy "$BIN" --host "$port" >"$work/host.log" 2>&1 &
HPID=$!
XDG_CONFIG_HOME=$work/config-join SDL_AUDIODRIVER=dummy "$BIN" >"$work/join.log" 2>&1 &
JPID=$!
hwin=$(window_of "$HPID")
jwin=$(window_of "$JPID")
[ -n "$hwin" ] || fail "the host's window did not open"
[ -n "$jwin" ] || fail "the joiner's window did not open"
# The games place their windows as they start: moved until they stay.
place() {  # WINDOW X
  for _ in $(seq 40); do
    xdotool windowmove "$1" "$2" 0 2>/dev/null
    sleep 0.25
    xdotool getwindowgeometry "$1" 2>/dev/null | grep -q "Position: $2,0 " && return 0
  done
  return 1
}
sleep 0.5
place "$hwin" 0 || fail "the host's window cannot be moved to the left"
place "$jwin" 640 || fail "the joiner's window cannot be moved to the right"
sleep 0.5
place "$hwin" 0 && place "$jwin" 640 || fail "the windows did not stay side by side"

# The host's menu waits for the second player; the joiner's is the plain menu.
wait_for host-waiting 300 14 8 8 lit 100 || fail "the host's menu does not say it waits"
wait_for join-menu 460 172 725 85 lit 2000 || fail "no menu in the joiner's window"

# The joiner: Up twice (settings, then the online button), Return, Down to
# the address field, the address typed, Return.
focus "$jwin"
press Up Up Return
wait_for join-online 400 40 760 20 lit 800 || fail "no online screen on the joiner"
cp "$work/join-online.png" "$OUT/online-screen.png"
press Down
xdotool type --delay 60 "127.0.0.1:$port"
sleep 0.3
shot join-typed
cp "$work/join-typed.png" "$OUT/online-address.png"
press Return

# Connected: each menu says who its player is (player 1 green, player 2 red).
wait_for host-connected 300 14 8 8 p1 60 || fail "the host's menu does not say it is player 1"
wait_for join-connected 300 14 648 8 p2 60 || fail "the joiner's menu does not say it is player 2"
grep -qx "last_address = 127.0.0.1:$port" "$work/config-join/hoverkin/settings.ini" ||
  fail "the joined address was not remembered: $(cat "$work/config-join/hoverkin/settings.ini")"
cp "$work/join-connected.png" "$OUT/online-menus.png"

# The host starts the match (the game button has the highlight).
focus "$hwin"
press Return
wait_for host-match 40 16 50 0 green 10 || fail "no match in the host's window"
wait_for join-match 40 16 690 0 green 10 || fail "no match in the joiner's window"
sleep 0.5

# Player 1 (the host, W) climbs, on both screens.
shot before-1
hold w 0.8
sleep 0.3
shot after-1
top=$(difftop before-1 after-1 120 380 0 40)
[ "$top" -ge 0 ] && [ "$top" -lt 370 ] || fail "player 1 did not climb on the host's screen ($top)"
top=$(difftop before-1 after-1 120 380 640 40)
[ "$top" -ge 0 ] && [ "$top" -lt 370 ] || fail "player 1 did not climb on the joiner's screen ($top)"

# Player 2 (the joiner, on player 1's keys too: either set plays) climbs.
focus "$jwin"
shot before-2
hold w 0.8
sleep 0.3
shot after-2
top=$(difftop before-2 after-2 120 380 1160 40)
[ "$top" -ge 0 ] && [ "$top" -lt 370 ] || fail "player 2 did not climb on the joiner's screen ($top)"
top=$(difftop before-2 after-2 120 380 520 40)
[ "$top" -ge 0 ] && [ "$top" -lt 370 ] || fail "player 2 did not climb on the host's screen ($top)"

# F3 shows the connection's figures over the joiner's match.
hold F3 0.1
sleep 0.4
shot figures
cp "$work/figures.png" "$OUT/online-figures.png"
[ "$(count figures 300 80 648 44 panel)" -gt 10000 ] || fail "no figures after F3"
hold F3 0.1

# Escape asks on the joiner; the match goes on meanwhile; Escape confirms.
hold Escape 0.1
wait_for asked 420 84 750 178 white 300 || fail "no question after Escape on the joiner"
cp "$work/asked.png" "$OUT/online-ask.png"
hold Escape 0.1
wait_for host-menu-again 460 172 85 85 lit 2000 || fail "the host's menu did not come back"
wait_for join-menu-again 460 172 725 85 lit 2000 || fail "the joiner's menu did not come back"
shot menus-again
[ "$(count menus-again 40 16 50 0 green)" -eq 0 ] || fail "the host still shows the match"
[ "$(count menus-again 40 16 690 0 green)" -eq 0 ] || fail "the joiner still shows the match"
[ "$(count menus-again 300 14 8 8 p1)" -gt 60 ] || fail "the host's session did not stay after the match"

# The joiner quits from its menu (down twice to the exit button).
press Down Down Return
for _ in $(seq 100); do kill -0 "$JPID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$JPID" 2>/dev/null && fail "the joiner did not quit"
wait "$JPID"
status=$?
JPID=""
[ "$status" -eq 0 ] || fail "the joiner ended with status $status"

# The host says so and plays on by itself.
wait_for host-lost 300 14 8 8 warn 60 || fail "the host does not say the connection is lost"
cp "$work/host-lost.png" "$OUT/online-lost.png"
kill -0 "$HPID" 2>/dev/null || fail "the host's game ended"
focus "$hwin"
press Down Down Return
for _ in $(seq 100); do kill -0 "$HPID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$HPID" 2>/dev/null && fail "the host did not quit"
wait "$HPID"
status=$?
HPID=""
[ "$status" -eq 0 ] || fail "the host ended with status $status: $(cat "$work/host.log")"
echo "passed ($shots screenshots)"
exit 0
