#!/usr/bin/env bash
# End to end online: two real games side by side in one X server. One hosts
# from its command line; the other joins from the menu's online screen with
# the address typed into its field. The host's menu starts the match, both
# choppers fly on both screens; the joiner's game is stopped for 5 s (SIGSTOP)
# and the host's match waits, saying so, then both play on; Escape (asked,
# then confirmed) on the joiner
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
. "$(dirname "$0")/screen_checks.sh"

require_tools Xvfb xdotool xdpyinfo import convert python3

# Two 640 x 480 windows side by side.
start_xvfb 191 240 1280x480

link_game_folder "$GAME"
port=$(free_udp_port)

HPID=""
JPID=""
stop_games() {
  [ -n "$HPID" ] && kill "$HPID" 2>/dev/null
  [ -n "$JPID" ] && kill "$JPID" 2>/dev/null
}
trap 'stop_games; cleanup' EXIT

fail() {
  echo "FAILED: $*"
  for f in "$work"/*.png; do [ -e "$f" ] && cp "$f" "$OUT/"; done
  echo "host output: $(head -c 1500 "$work/host.log" 2>/dev/null)"
  echo "joiner output: $(head -c 1500 "$work/join.log" 2>/dev/null)"
  echo "screenshots in $OUT"
  exit 1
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
# Placed once each shows its menu where it was put: the host's menu waits
# for the second player, the joiner's is the plain menu. A window a game was
# still placing itself is put back.
side_by_side() {
  moved_to "$hwin" 0 && moved_to "$jwin" 640 && seen host-waiting 300 14 8 8 lit 100 &&
    seen join-menu 460 172 725 85 lit 2000
}
until_true side_by_side || fail "the windows did not stay side by side, each with its menu"

# The joiner: Left to the online button, Return, Down to
# the address field, the address typed, Return.
focus "$jwin"
press Left
press Return
wait_for join-online 400 40 760 20 lit 800 || fail "no online screen on the joiner"
cp "$work/join-online.png" "$OUT/online-screen.png"
press Down
xdotool type --delay 60 "127.0.0.1:$port"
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

# climbed_on_both NAME X1 X2: since the shot NAME, something rose from a pad
# in the 120-pixel strips at X1 and at X2 (a chopper climbing, seen on both
# screens).
climbed_on_both() {
  rose "$1" "$1-after" 120 380 "$2" 40 410 && rose "$1" "$1-after" 120 380 "$3" 40 410
}
# W pressed in the focused window until the chopper has climbed on both screens.
fly_up() {  # NAME X1 X2 WHO
  shot "$1"
  tap_until w 0.8 climbed_on_both "$1" "$2" "$3" || fail "$4 did not climb on both screens ($CHANGE_TOP)"
}

# Player 1 (the host, W) climbs, on both screens.
fly_up fly-1 0 640 "player 1"

# Player 2 (the joiner, on player 1's keys too: either set plays) climbs.
focus "$jwin"
fly_up fly-2 1160 520 "player 2"

# F3 shows the connection's figures over the joiner's match.
hold F3 0.1
wait_for figures 300 80 648 44 panel 10000 || fail "no figures after F3"
cp "$work/figures.png" "$OUT/online-figures.png"
hold F3 0.1

# The joiner's game stops for 5 s, as a frozen computer or a dead Wi-Fi
# would: the host's match waits with the text over its last page, and both
# play on by themselves once the joiner runs again.
kill -STOP "$JPID"
wait_for host-waiting 400 30 120 196 white 300 || { kill -CONT "$JPID"; fail "the host does not say it waits"; }
cp "$work/host-waiting.png" "$OUT/online-waiting.png"
sleep 4
kill -CONT "$JPID"
waits_no_more() { shot after-stop && [ "$(count after-stop 400 30 120 196 white)" -lt 300 ]; }
until_true waits_no_more || fail "the host still waits after the joiner runs again"
focus "$jwin"
fly_up fly-3 1160 520 "player 2 after the stop"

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

# quit_from_menu PID WHO X: in the focused game's menu (its window at X), down twice to the exit
# button and Return; the game ends, with status 0.
quit_from_menu() {  # PID WHO X (the window's left edge)
  presses_seen 620 170 $(($3 + 10)) 265 Down Down
  press Return
  until_true gone "$1" || fail "the $2 did not quit"
  wait "$1"
  local status=$?
  [ "$status" -eq 0 ] || fail "the $2 ended with status $status"
}

# The joiner quits from its menu.
quit_from_menu "$JPID" joiner 640
JPID=""

# The host says so and plays on by itself.
wait_for host-lost 300 14 8 8 warn 60 || fail "the host does not say the connection is lost"
cp "$work/host-lost.png" "$OUT/online-lost.png"
kill -0 "$HPID" 2>/dev/null || fail "the host's game ended"
focus "$hwin"
quit_from_menu "$HPID" host 0
HPID=""
echo "passed ($shots screenshots)"
exit 0
