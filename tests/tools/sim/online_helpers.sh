# Sourced by the online runner tests: a failure, a free UDP port, one field
# of a trace line, and the openings of a match's scripts on both sides.
fail() { echo "FAILED: $*"; exit 1; }
# A UDP port no one uses now.
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])'; }
# wait_line FILE PATTERN: until a line of FILE matches (20 s at most).
wait_line() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# field LINE NAME: the value of NAME in a trace line (its first occurrence).
field() { grep -o "\"$2\":[^,}]*" <<<"$1" | head -1 | cut -d: -f2; }
# The host's script to pass 90: the match started, then player 1 flies right,
# up and left, firing its gun and a rocket.
host_opening() {
  cat <<'SCRIPT'
5 start-match
10 down D Y
30 up D
40 down W
60 up W Y
70 down A U
90 up A U
SCRIPT
}
# The joiner's script to pass 65: player 2 flies left, then up, firing.
joiner_opening() {
  cat <<'SCRIPT'
12 down LEFT NUMPAD7
35 up LEFT
45 down UP
65 up UP NUMPAD7
SCRIPT
}
