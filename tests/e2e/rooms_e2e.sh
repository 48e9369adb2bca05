#!/usr/bin/env bash
# End to end rooms: three real games side by side in one X server and a room
# server on loopback. The host's game (its server from settings.ini) makes a
# room on its online screen; the second game (its server from --server)
# types the code the host's game shows into «Войти по коду»; both menus then
# say who their player is. A third game watches with «Смотреть»; the host's
# menu starts the match, which shows in all three windows.
#   rooms_e2e.sh HOVERKIN HOVERKIN_SERVER GAMEDIR OUTDIR
# Exit 77 (skipped) when no X server can be started here.
set -u
BIN=$1
SERVER=$2
GAME=$3
OUT=$4
mkdir -p "$OUT"

. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/screen_checks.sh"

require_tools Xvfb xdotool xdpyinfo import convert python3

# Three 640 x 480 windows side by side, on a display of a range no other
# window test starts from.
start_xvfb 241 290 1920x480

link_game_folder "$GAME"
port=$(free_udp_port 127.0.0.1)

PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; cleanup' EXIT
fail() {
  echo "FAILED: $*"
  for f in "$work"/*.png; do [ -e "$f" ] && cp "$f" "$OUT/"; done
  for who in host join watch; do echo "$who output: $(head -c 1500 "$work/$who.log" 2>/dev/null)"; done
  echo "screenshots in $OUT"
  exit 1
}

"$SERVER" --port "$port" --bind 127.0.0.1 --no-web >"$work/server.log" 2>&1 &
PIDS+=($!)
for who in host join watch; do
  mkdir -p "$work/config-$who/hoverkin"
  printf '[window]\nfullscreen = no\nscale = 1\n' >"$work/config-$who/hoverkin/settings.ini"
done
printf '[online]\nserver = 127.0.0.1:%s\n' "$port" >>"$work/config-host/hoverkin/settings.ini"
printf '[online]\nserver = 127.0.0.1:%s\n' "$port" >>"$work/config-watch/hoverkin/settings.ini"
export XDG_DATA_HOME=$work/data
start_game() {  # WHO ARGS...
  local who=$1
  shift
  XDG_CONFIG_HOME=$work/config-$who SDL_AUDIODRIVER=dummy "$BIN" "$@" >"$work/$who.log" 2>&1 &
  PIDS+=($!)
  LAST=$!
}
start_game host
hpid=$LAST
start_game join --server "127.0.0.1:$port"
jpid=$LAST
start_game watch
wpid=$LAST
hwin=$(window_of "$hpid")
jwin=$(window_of "$jpid")
wwin=$(window_of "$wpid")
[ -n "$hwin" ] && [ -n "$jwin" ] && [ -n "$wwin" ] || fail "a window did not open"
placed() {
  moved_to "$hwin" 0 && moved_to "$jwin" 640 && moved_to "$wwin" 1280 && seen menus 460 172 85 85 lit 2000 &&
    seen menus 460 172 725 85 lit 2000 && seen menus 460 172 1365 85 lit 2000
}
until_true placed || fail "the windows did not stay side by side, each with its menu"

# open_online WINDOW X: Left to the online button, Return, its screen.
open_online() {
  focus "$1"
  press Left
  press Return
  wait_for "online-$2" 400 40 $(($2 + 120)) 20 lit 800 || fail "no online screen in the window at $2"
}
# The host: «Создать комнату» (two rows down); its code, large on its screen.
open_online "$hwin" 0
press Down Down Return
code_printed() { grep -q '^Hoverkin: room [A-Z0-9]\{6\}$' "$work/host.log"; }
until_true code_printed || fail "the host's game made no room"
code=$(sed -n 's/^Hoverkin: room \([A-Z0-9]*\)$/\1/p' "$work/host.log")
wait_for host-code 440 60 100 130 lit 600 || fail "the host's screen does not show the code large"
cp "$work/host-code.png" "$OUT/room-code.png"

# The joiner: three rows down to «Войти по коду», the code, Return.
open_online "$jwin" 640
press Down Down Down
xdotool type --delay 80 "$code"
press Return
wait_for host-connected 300 14 8 8 p1 60 || fail "the host's menu does not say it is player 1"
wait_for join-connected 300 14 648 8 p2 60 || fail "the joiner's menu does not say it is player 2"
grep -q "in the room\|room $code" "$work/host.log" || fail "the host's log does not name its room"

# The spectator: the code, one row down to «Смотреть», Return.
open_online "$wwin" 1280
press Down Down Down
xdotool type --delay 80 "$code"
press Down Return
# The spectator's screen waits for the match: its «Отмена» plate, where the
# closed screen has nothing.
wait_for watch-waiting 50 14 1395 332 lit 600 || fail "the spectator's screen does not wait for the match"
cp "$work/watch-waiting.png" "$OUT/room-watch-screen.png"

# The host starts the match; all three show it.
focus "$hwin"
press Return
wait_for host-match 40 16 50 0 green 10 || fail "no match in the host's window"
wait_for join-match 40 16 690 0 green 10 || fail "no match in the joiner's window"
wait_for watch-match 40 16 1330 0 green 10 || fail "no match in the spectator's window"
shot all-three
cp "$work/all-three.png" "$OUT/room-three-games.png"
echo "passed: room $code, two players and a spectator ($shots screenshots)"
exit 0
