#!/usr/bin/env bash
# End to end: the real hoverkin binary in a real X server, driven by real
# input events, checked on screenshots of the root window.
#   window_e2e.sh HOVERKIN GAMEDIR OUTDIR
# Exit 77 (skipped) when no X server can be started here.
set -u
BIN=$1
GAME=$2
OUT=$3
mkdir -p "$OUT"

. "$(dirname "$0")/x_session.sh"
. "$(dirname "$0")/screen_checks.sh"

for tool in Xvfb xdotool xdpyinfo import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install xvfb xdotool x11-utils imagemagick)"
done

start_xvfb 90 140

# The game folder is the current directory; its data is linked in so that a
# Debug.txt could only come from this run.
link_game_folder "$GAME"

fail() {
  echo "FAILED: $*"
  for f in "$work"/*.png; do [ -e "$f" ] && cp "$f" "$OUT/"; done
  cp "$work/game.log" "$OUT/" 2>/dev/null
  echo "game output: $(head -c 2000 "$work/game.log" 2>/dev/null)"
  echo "windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | head -5 | tr '\n' ';')"
  kill -0 "$GPID" 2>/dev/null && echo "the game is still running" || echo "the game has ended"
  echo "screenshots in $OUT"
  exit 1
}

# Replays go to a folder of this run.
export XDG_DATA_HOME=$work/data
# The game speaks Russian until its settings say otherwise, whatever this
# machine's locale.
unset LC_ALL LC_MESSAGES
export LANG=C
# The player's settings live in a folder of this run only.
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/hoverkin/settings.ini"
start_game() {
  SDL_AUDIODRIVER=dummy "$BIN" "$@" >"$work/game.log" 2>&1 &
  GPID=$!
  until_true xdotool search --name "Hoverkin 1.0" >/dev/null 2>&1
  kill -0 "$GPID" 2>/dev/null || fail "the game ended at start-up: $(cat "$work/game.log")"
}
wait_end() {
  until_true gone "$GPID" || fail "$1 did not end the game"
  wait "$GPID"
  status=$?
  GPID=""
  [ "$status" -eq 0 ] || fail "the game ended with status $status: $(cat "$work/game.log")"
}
# Player 1's chopper (on its pad at y ~400) climbs while KEY is held.
check_climb() {
  shot before-climb
  tap_until "$1" 0.6 rose before-climb after-climb 120 380 0 40 370 ||
    fail "player 1 did not climb with $1 (top change at $CHANGE_TOP)"
}

# --- The game as it starts: the menu by keys alone, no mouse. ---
start_game
wait_for menu 460 172 85 85 lit 2000 || fail "no title in the menu"
# In the modern presentation's lighter brick.
[ "$(count menu 170 36 0 440 wins)" -gt 40 ] || fail "no win counts in the menu"
# The highlight starts on the game button (255..363, 270..316): its lit rim.
[ "$(count menu 108 46 255 270 yellow)" -gt 150 ] || fail "the game button is not highlighted"
cp "$work/menu.png" "$OUT/menu.png"

# WINDOW_E2E_START_ONLY=1 (the installed game: the same binary this test
# checks in full on the build): the game found its data and starts a match;
# Escape twice and the exit button end it.
if [ -n "${WINDOW_E2E_START_ONLY:-}" ]; then
  press Return
  wait_for match 40 16 50 0 green 10 || fail "no match after Return on the game button"
  shot match
  [ "$(count match 640 300 0 60 sky)" -gt 50000 ] || fail "no background in the match"
  hold Escape 0.1
  wait_for asked 440 60 100 175 white 400 || fail "no question after Escape"
  hold Escape 0.1
  wait_for menu-again 460 172 85 85 lit 2000 || fail "no menu after Escape"
  presses_seen 620 170 10 265 Down Down
  press Return
  wait_end "Return on the exit button"
  echo "passed ($shots screenshots)"
  exit 0
fi

# Right from the game button reaches the settings button, down and right of
# it; Return opens the settings screen, whose heading is where the menu has
# nothing.
press Right
wait_for menu-settings 190 47 420 375 yellow 150 || fail "Right did not highlight the settings button"
[ "$(count menu-settings 108 46 255 270 yellow)" -lt 40 ] || fail "the game button is still highlighted"
press Return
wait_for settings 200 40 220 24 yellow 300 || fail "no settings screen after Return"
cp "$work/settings.png" "$OUT/settings.png"

# Player 1's up is the eighth row: Return waits for a key (the hint at the
# foot of the screen asks for one), Q held until the hint is back as it was
# is bound.
presses_seen 640 360 0 80 Down Down Down Down Down Down Down
press Return
until_true changed settings settings-asking 640 22 0 456 || fail "Return on a key row did not ask for a key"
hold_until q unchanged settings settings-bound 640 22 0 456 || fail "the key was not taken"
cp "$work/settings-bound.png" "$OUT/settings-bound.png"
# Escape goes back to the menu and saves.
press Escape
wait_for menu-back 460 172 85 85 lit 2000 || fail "no menu after Escape on the settings screen"
grep -qx "player1_up = Q" "$settings" || fail "the bound key was not saved: $(cat "$settings" 2>&1)"

# Up from the settings button reaches the game button; Return starts.
press Up Return
wait_for match 40 16 50 0 green 10 || fail "no match after Return on the game button"
wait_for match 40 16 370 0 red 10 || fail "no HUD numbers for player 2"
[ "$(count match 640 300 0 60 sky)" -gt 50000 ] || fail "no background in the match"
# The bound key flies the chopper.
check_climb q

# P pauses: the picture stands still under a dark veil with large white
# lettering, and held keys (the bound Q) move nothing; P again resumes.
game_window=$(xdotool search --name "Hoverkin 1.0" | head -1)
paused_check() {  # NAME WHY
  wait_for "$1" 240 60 200 170 white 400 || fail "no pause screen $2"
  [ "$(count "$1" 640 300 0 60 sky)" -lt 20000 ] || fail "the match is not darkened $2"
  hold q 0.4
  shot "$1-held"
  read -r top _ <<<"$(diffbox "$1" "$1-held" 640 440 0 40)"
  [ "$top" -lt 0 ] || fail "the paused match moved $2 (change at $top)"
}
resumed_check() {  # NAME WHY
  wait_for "$1" 640 300 0 60 sky 50000 || fail "the match did not resume $2"
  tap_until s 0.3 changed "$1" "$1-moved" 640 440 0 40 || fail "nothing moves after resuming $2"
}
hold p 0.1
paused_check paused "after P"
hold p 0.1
resumed_check resumed "after P"

# Losing the focus to another window pauses the same way, every time; the
# pause stays until a player resumes it.
for round in 1 2; do
  xmessage -geometry 200x60+0+0 "other window $round" &
  other=$!
  until_true xdotool search --name xmessage >/dev/null 2>&1 || fail "no other window ($round)"
  xdotool windowfocus "$(xdotool search --name xmessage | head -1)" 2>/dev/null
  # The game pauses as soon as it hears of the lost focus.
  wait_for "focus-pausing-$round" 240 60 200 170 white 400 || fail "no pause screen on focus loss $round"
  kill "$other"; wait "$other" 2>/dev/null
  xdotool windowfocus "$game_window" 2>/dev/null
  paused_check "focus-paused-$round" "after focus loss $round"
  hold p 0.1
  resumed_check "focus-resumed-$round" "after focus loss $round"
done

# Escape asks before leaving the match; a second Escape confirms.
hold Escape 0.1
wait_for asked 440 60 100 175 white 400 || fail "no question after Escape"
hold Escape 0.1
# Then down twice to the exit button and Return.
wait_for menu-again 460 172 85 85 lit 2000 || fail "no menu after Escape"
[ "$(count menu-again 40 16 50 0 green)" -eq 0 ] || fail "the HUD is still shown after Escape"
presses_seen 620 170 10 265 Down Down
press Return
wait_end "Return on the exit button"

# --- The computer as player 2, chosen in the menu by keys alone. ---
start_game
wait_for menu-computer 460 172 85 85 lit 2000 || fail "no title in the menu (computer)"
# Right to the settings button and Return; on the settings screen Up three
# times from the first row wraps past the buttons and the level row to who
# plays; Right to player 2's column, Return seats the computer; Down to its
# level, Return turns normal into hard; Escape saves.
press Right Return
wait_for settings-computer 200 40 220 24 yellow 300 || fail "no settings screen for choosing the computer"
presses_seen 640 360 0 80 Up Up Up Right Return Down Return
shot settings-computer-chosen
cp "$work/settings-computer-chosen.png" "$OUT/settings-computer.png"
press Escape
wait_for menu-computer-back 460 172 85 85 lit 2000 || fail "no menu after choosing the computer"
grep -qx "player2 = computer" "$settings" && grep -qx "player2_level = hard" "$settings" &&
  grep -qx "player1 = human" "$settings" || fail "the computer was not saved as player 2: $(cat "$settings" 2>&1)"
cp "$work/menu-computer-back.png" "$OUT/menu-computer.png"
press Up Return
wait_for computer-match 40 16 50 0 green 10 || fail "no match with the computer after Return"
# Nobody touches a key from here: player 1 stays on its pad (below y 400),
# so whatever changes above the pads is the computer flying.
shot computer-match-start
until_true changed computer-match-start computer-match-now 640 360 0 40 || fail "the computer's chopper did not move"
cp "$work/computer-match-now.png" "$OUT/computer-match.png"
hold Escape 0.1
wait_for computer-asked 440 60 100 175 white 400 || fail "no question after Escape (computer)"
hold Escape 0.1
wait_for computer-menu-again 460 172 85 85 lit 2000 || fail "no menu after the match with the computer"
presses_seen 620 170 10 265 Down Down
press Return
wait_end "Return on the exit button (computer)"

# --- English, chosen on the settings screen by keys: Up four times from the
# first row wraps past the buttons, the level and who plays to the language
# row; Right switches it, and the heading turns into the English picture at
# once. Escape saves it, and the menu's settings button speaks English too. ---
start_game
wait_for menu-english 460 172 85 85 lit 2000 || fail "no title in the menu (English)"
press Right Return
wait_for settings-russian 200 40 220 24 yellow 300 || fail "no settings screen for choosing the language"
presses_seen 640 360 0 80 Up Up Up Up
shot settings-russian-lit
press Right
until_true changed settings-russian-lit settings-english 360 62 140 14 || fail "the heading did not change with the language"
cp "$work/settings-english.png" "$OUT/settings-english.png"
press Escape
wait_for menu-english-back 460 172 85 85 lit 2000 || fail "no menu after choosing English"
grep -qx "language = en" "$settings" || fail "the language was not saved: $(cat "$settings" 2>&1)"
# As lit as in the first walk, where it spoke Russian.
changed menu-settings menu-english-back 190 47 420 375 || fail "the settings button did not change with the language"
cp "$work/menu-english-back.png" "$OUT/menu-english.png"
presses_seen 640 120 0 360 Left
press Return
wait_end "Return on the exit button (English)"

# --- The classic game: by the pointer, with the classic keys whatever the
# settings say. ---
start_game --classic
wait_for classic-menu 460 172 85 85 lit 2000 || fail "no title in the classic menu"
[ "$(count classic-menu 190 47 420 375 yellow)" -eq 0 ] || fail "the classic menu shows the settings button"

# The pointer starts at (85, 146) and moves twice the motion: onto the game
# button (255..363, 270..316); the button is held until the match shows, as
# the classic menu looks at the buttons only once a frame.
xdotool mousemove_relative -- 108 72
hold_until button1 seen classic-match 40 16 50 0 green 10 || fail "no HUD numbers for player 1"
check_climb w

# Holding the right arrow moves player 2's chopper (x 585..615) to the right,
# once it is off its pad (where how it sits on the pad, which depends on the
# frames a loaded machine ran, may hold it): Up held until it has risen (a
# short press lifts it only for it to settle back before a busy machine's
# shot), then Right until it has moved right.
shot before-up
hold_until Up rose before-up after-up 120 380 520 40 370 || fail "player 2 did not rise (top change at $CHANGE_TOP)"
shot before-right
tap_until Right 0.6 went_right before-right after-right 120 380 520 40 616 ||
  fail "player 2 did not move right (rightmost change at $CHANGE_RIGHT)"

# Escape returns to the menu at once in the classic game.
hold Escape 0.1
wait_for classic-menu-again 460 172 85 85 lit 2000 || fail "no menu after Escape"

# The exit button (233..387, 375..422), with the pointer back at (85, 146).
xdotool mousemove_relative -- 108 125
hold_until button1 gone "$GPID"
wait_end "the exit button"
[ -e "$work/game/Debug.txt" ] && fail "the game wrote Debug.txt: $(cat "$work/game/Debug.txt")"

# The match was recorded when Escape ended it, whole (no temporary file left).
replays=("$work"/data/hoverkin/replays/*.hkr)
[ -f "${replays[0]}" ] || fail "no replay in $work/data/hoverkin/replays: $(ls -R "$work/data" 2>&1)"
ls "$work"/data/hoverkin/replays/*.part >/dev/null 2>&1 && fail "a temporary replay file was left behind"

# --- The replays by keys. Up from the game button reaches «ЗАПИСИ» (top
# left); Return lists the match just recorded; Return plays it in the viewer
# (the match's HUD, the bar at the foot); Space pauses («ПАУЗА» by the
# speed), `.` steps a frame; Up three times is 8x, and at the end «Конец
# записи» asks; Right and Return choose «В меню». Back in the list, Delete
# asks and Return removes the replay; Escape, then the exit button. ---
cp "${replays[0]}" "$work/kept.hkr"
start_game
wait_for menu-r 460 172 85 85 lit 2000 || fail "no title in the menu"
press Up
wait_for menu-replays 190 47 28 24 yellow 150 || fail "Up did not highlight «ЗАПИСИ»"
cp "$work/menu-replays.png" "$OUT/menu-replays.png"
press Return
wait_for replays 200 50 220 10 cream 200 || fail "no replay list after Return"
[ "$(count replays 590 36 20 76 cream)" -gt 100 ] || fail "the list shows no replay"
cp "$work/replays.png" "$OUT/replays.png"
press Return
wait_for viewer 100 16 180 444 white 20 || fail "no viewer's bar after Return"
[ "$(count viewer 40 16 50 0 green)" -gt 10 ] || fail "the viewer shows no HUD"
cp "$work/viewer.png" "$OUT/viewer.png"
press space
wait_for viewer-paused 50 16 122 444 cream 20 || fail "Space did not pause the viewer"
cp "$work/viewer-paused.png" "$OUT/viewer-paused.png"
press period
until_true changed viewer-paused viewer-step 640 400 0 40 || fail "'.' did not step a frame"
press space Up Up Up
wait_for viewer-end 200 30 220 168 cream 100 || fail "no end of the replay"
cp "$work/viewer-end.png" "$OUT/viewer-end.png"
press Right Return
wait_for menu-back 190 47 28 24 yellow 150 || fail "«В меню» did not bring the menu with «ЗАПИСИ» lit"
press Return
wait_for replays-again 200 50 220 10 cream 200 || fail "no replay list again"
press Delete
wait_for replays-delete 440 40 100 180 white 200 || fail "Delete did not ask"
cp "$work/replays-delete.png" "$OUT/replays-delete.png"
kept_before=$(ls "$work"/data/hoverkin/replays/*.hkr | wc -l)
removed() { [ "$(ls "$work"/data/hoverkin/replays/*.hkr | wc -l)" -eq $((kept_before - 1)) ]; }
press Return
until_true removed || fail "Return did not remove the replay"
press Escape
wait_for menu-last 190 47 28 24 yellow 150 || fail "Escape did not go back to the menu"
# Down from «ЗАПИСИ» is the online button, Right the exit button.
press Down Right Return
wait_end "the exit button after the replays"

# The replay in the classic window: the match's HUD shows, Right speeds it
# up, it plays to its end, and Escape leaves.
SDL_AUDIODRIVER=dummy "$BIN" --classic --replay "$work/kept.hkr" >"$work/game.log" 2>&1 &
GPID=$!
wait_for replay 40 16 50 0 green 10 || fail "the replay shows no HUD"
[ "$(count replay 640 300 0 60 sky)" -gt 50000 ] || fail "no background in the replay"
# 8x; a slow build (sanitizers, a busy machine) may still take its time.
for _ in 1 2 3; do xdotool key Right; done
until_true grep -q "replay ended after" "$work/game.log"
grep -q "replay ended after [1-9][0-9]* frames" "$work/game.log" || fail "the replay did not play to its end"
hold Escape 0.1
until_true gone "$GPID" || fail "Escape did not end the replay"
wait "$GPID"
status=$?
GPID=""
[ "$status" -eq 0 ] || fail "the replay ended with status $status: $(cat "$work/game.log")"
echo "passed ($shots screenshots)"
exit 0
