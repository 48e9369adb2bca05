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
          (test == "p1" && g > 180 && r > 60 && r < 110 && b < 110) ||
          (test == "p2" && r > 200 && g > 60 && g < 100 && b < 90) ||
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

# Takes shots until a count in a rectangle passes a bound (slow builds take
# their time to start and load), at most about 20 seconds.
#   wait_for NAME W H X Y TEST MIN
wait_for() {
  for _ in $(seq 40); do
    shot "$1"
    [ "$(count "$1" "$2" "$3" "$4" "$5" "$6")" -gt "$7" ] && return 0
    sleep 0.5
  done
  return 1
}

hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# Presses keys one after another, each held long enough for a frame to see it.
press() { for k in "$@"; do hold "$k" 0.08; sleep 0.08; done; }
