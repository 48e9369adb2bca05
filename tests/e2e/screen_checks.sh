# Sourced by the window tests, after x_session.sh: screenshots of the root
# window and what they show, and keys held the way a player holds them.
# Each test defines its own fail (what it prints on a failure differs).

shots=0
shot() { import -window root "$work/$1.png" || fail "cannot take a screenshot"; shots=$((shots + 1)); }

# Pixels in a rectangle (W H X Y) of a shot whose colour passes a named test
# on r, g, b.
#   count NAME W H X Y TEST
count() {
  convert "$work/$1.png" -crop "$2x$3+$4+$5" +repage -depth 8 txt:- |
    awk -v test="$6" 'NR > 1 { gsub(/[(),]/, " ", $2); split($2, c, " "); r = c[1]; g = c[2]; b = c[3];
      if ((test == "lit" && r + g + b > 60) || (test == "green" && g > 100 && r < 60 && b < 60) ||
          (test == "red" && r > 60 && g < 60 && b < 40) || (test == "sky" && b > 120) ||
          (test == "yellow" && r > 200 && g > 150 && b < 120) ||
          (test == "cream" && r > 240 && g > 220 && b > 120 && b < 180) ||
          (test == "p1" && g > 180 && r > 60 && r < 110 && b < 110) ||
          (test == "p2" && r > 200 && g > 60 && g < 100 && b < 90) ||
          (test == "wins" && r > 210 && g > 100 && g < 140 && b > 70 && b < 110) ||
          (test == "warn" && r > 240 && g > 70 && g < 110 && b > 40 && b < 80) ||
          (test == "panel" && r < 30 && g < 35 && b > 36 && b < 60) ||
          (test == "white" && r > 200 && g > 200 && b > 200)) n++ } END { print n + 0 }'
}

# The topmost and rightmost pixel, in screen coordinates, that differ between
# two shots in a rectangle (-1 -1: none).
#   diffbox BEFORE AFTER W H X Y
diffbox() {
  convert "$work/$1.png" "$work/$2.png" -compose difference -composite -crop "$3x$4+$5+$6" +repage \
    -threshold 8% -depth 8 txt:- |
    awk -v ox="$5" -v oy="$6" 'NR > 1 && $3 !~ /#000000/ { split($1, p, /[,:]/); x = p[1] + ox; y = p[2] + oy;
      if (top == "" || y < top) top = y; if (right == "" || x > right) right = x }
      END { print (top == "" ? -1 : top), (right == "" ? -1 : right) }'
}

# How long a wait for the screen may last before the test gives up. Every
# wait is for something the screen shows, never for a set time: a loaded
# machine may draw a frame only now and then, and a passing check ends the
# wait at once.
E2E_WAIT=${E2E_WAIT:-90}

# Runs a check (a command) until it passes, at most E2E_WAIT seconds.
#   until_true CMD...
until_true() {
  local end=$((SECONDS + E2E_WAIT))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# A shot NAME in which a count in a rectangle passes a bound.
#   seen NAME W H X Y TEST MIN
seen() { shot "$1"; [ "$(count "$1" "$2" "$3" "$4" "$5" "$6")" -gt "$7" ]; }
# Takes shots until one is seen as above (slow builds and busy machines take
# their time to start, load and draw).
wait_for() { until_true seen "$@"; }

# A shot NAME that differs from the shot BEFORE in a rectangle; the change's
# topmost and rightmost pixel go to CHANGE_TOP and CHANGE_RIGHT.
#   changed BEFORE NAME W H X Y
changed() {
  shot "$2"
  read -r CHANGE_TOP CHANGE_RIGHT <<<"$(diffbox "$1" "$2" "$3" "$4" "$5" "$6")"
  [ "$CHANGE_TOP" -ge 0 ]
}
# A shot NAME that is as BEFORE in a rectangle.
unchanged() { ! changed "$@"; }
# Something changed above a height (a chopper climbing), or right of a column.
#   rose BEFORE NAME W H X Y TOP; went_right BEFORE NAME W H X Y RIGHT
rose() { changed "$1" "$2" "$3" "$4" "$5" "$6" && [ "$CHANGE_TOP" -lt "$7" ]; }
went_right() { changed "$1" "$2" "$3" "$4" "$5" "$6" && [ "$CHANGE_RIGHT" -gt "$7" ]; }

# Holds KEY (or a mouse button: "button1") down until a check passes, then
# lets go: a key held for a set time may fall between two frames of a busy
# game and never be seen.
#   hold_until KEY CMD...
hold_until() {
  local key=$1 status
  shift
  if [ "$key" = button1 ]; then xdotool mousedown 1; else xdotool keydown "$key"; fi
  until_true "$@"
  status=$?
  if [ "$key" = button1 ]; then xdotool mouseup 1; else xdotool keyup "$key"; fi
  return "$status"
}

# Presses KEY for SECONDS, as a player would, then waits for a check to
# pass; a press that fell between two frames of a busy game (and so was
# never seen) is made again, until the check passes or E2E_WAIT seconds
# have gone. A key that moves a chopper is never held longer than that.
#   tap_until KEY SECONDS CMD...
tap_until() {
  local key=$1 seconds=$2 end=$((SECONDS + E2E_WAIT)) settle
  shift 2
  while :; do
    hold "$key" "$seconds"
    settle=$((SECONDS + 10))
    while :; do
      "$@" && return 0
      [ "$SECONDS" -ge "$end" ] && return 1
      [ "$SECONDS" -ge "$settle" ] && break
      sleep 0.2
    done
  done
}

# Presses keys one after another, each once the screen has shown the one
# before it in a rectangle (W H X Y: where the highlight moves, away from
# anything that moves by itself). A loaded X server may pass a key's release
# and the next press of the same key within the same millisecond, which SDL
# takes for the key repeating; pressing on what the screen shows keeps
# every press a press of its own.
#   presses_seen W H X Y KEY...
presses_seen() {
  local w=$1 h=$2 x=$3 y=$4 n=0
  shift 4
  for k in "$@"; do
    n=$((n + 1))
    shot "before-key-$n"
    hold "$k" 0.08
    until_true changed "before-key-$n" "after-key-$n" "$w" "$h" "$x" "$y" || fail "$k (key $n of $*) changed nothing"
  done
}

# Waits for a process to end (at most E2E_WAIT seconds).
gone() { ! kill -0 "$1" 2>/dev/null; }

hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# Presses keys one after another. Menus take their keys as events, in order,
# however late the game gets to them.
press() { for k in "$@"; do hold "$k" 0.08; sleep 0.08; done; }

# Games side by side in one X server (the test defines fail):
# The keyboard goes to one game's window at a time.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus() {
  xdotool windowfocus "$1" 2>/dev/null
  until_true has_focus "$1" || fail "the window $1 did not take the focus"
}
# The game's window, once it shows (the game has then placed it itself), or
# empty if the game ended first.
window_found() {
  WINDOW=$(xdotool search --onlyvisible --all --pid "$1" --name "Hoverkin 1.0" 2>/dev/null | head -1)
  [ -n "$WINDOW" ] || ! kill -0 "$1" 2>/dev/null
}
window_of() {
  WINDOW=""
  until_true window_found "$1"
  echo "$WINDOW"
}
# The games place their windows as they start: moved until they stay.
moved_to() {  # WINDOW X
  xdotool windowmove "$1" "$2" 0 2>/dev/null
  sleep 0.25
  xdotool getwindowgeometry "$1" 2>/dev/null | grep -q "Position: $2,0 "
}
