#!/usr/bin/env bash
# Rooms on loopback, through a real hoverkin-server: two runners meet by the
# host's code and play a whole scripted match, once on the direct path and
# once through the server's relay; both replays verify and are the same
# match. A spectator that comes mid-match plays it from frame 0 to its end,
# its state hash equal to the host's replay at every frame. An unknown code,
# a full room and a server that does not answer end with status 5 within
# 15 s (the server is given 8 s to answer), saying why.
#   room_runner_test.sh HOVERKIN_SIM HOVERKIN_SERVER GAMEDIR
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$1
SERVER=$2
cd "$3" || exit 1
work=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  jobs -p | xargs -r kill 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

port=$(free_port)
"$SERVER" --port "$port" --bind 127.0.0.1 --no-web >"$work/server.log" 2>&1 &
server=$!

{
  host_opening
  cat <<'SCRIPT'
100 down S I
110 up S I
120 down D Y
150 up D Y
330 key ESCAPE
SCRIPT
} >"$work/host.txt"
joiner_opening >"$work/join.txt"
# Passes follow the clock while the match waits for the meeting and the
# relay; on a busy machine it lagged 200 passes behind (a 27-frame match
# when the host left at pass 230), so the host leaves late and the check
# below asks only for a match well past its start.


# match NAME [ENV...]: host and joiner meet by code and play; NAME.* files.
match() {
  local name=$1
  shift
  env "$@" "$SIM" --room-host "127.0.0.1:$port" --script "$work/host.txt" --passes 390 \
    --trace "$work/$name-host.jsonl" --record "$work/$name-host.hkr" 2>"$work/$name-host.err" &
  local host=$!
  wait_line "$work/$name-host.err" '^room ' || fail "$name: the host printed no code ($(cat "$work/$name-host.err"))"
  code=$(sed -n 's/^room \([A-Z0-9]*\)$/\1/p' "$work/$name-host.err")
  [[ $code =~ ^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{6}$ ]] || fail "$name: a code not of the alphabet: $code"
  # The code is in the trace from its first line (written just after the code).
  wait_line "$work/$name-host.jsonl" '"room":' || fail "$name: no trace from the host"
  [[ $(field "$(head -1 "$work/$name-host.jsonl")" room) == "\"$code\"" ]] || fail "$name: no room in the first line"
  # The spectator comes once the match has run a while.
  if [[ $name == direct ]]; then
    (
      wait_line "$work/$name-host.jsonl" '"confirmed_frame":[1-9][0-9]' || exit 9
      exec "$SIM" --room-watch "127.0.0.1:$port/${code,,}" --trace "$work/watch.jsonl" 2>"$work/watch.err"
    ) &
    watcher=$!
  fi
  env "$@" "$SIM" --room-join "127.0.0.1:$port/$code" --script "$work/join.txt" --passes 390 \
    --trace "$work/$name-join.jsonl" --record "$work/$name-join.hkr" 2>"$work/$name-join.err" ||
    fail "$name: joiner: exit $? ($(cat "$work/$name-join.err"))"
  wait "$host" || fail "$name: host: exit $? ($(cat "$work/$name-host.err"))"
  for side in host join; do
    local last
    last=$(tail -1 "$work/$name-$side.jsonl")
    [[ $(field "$last" path) == "\"$name\"" ]] || fail "$name: $side went $(field "$last" path)"
    [[ $(field "$last" room) == "\"$code\"" ]] || fail "$name: $side's room is $(field "$last" room)"
    [[ $(field "$last" in_menu) == true ]] || fail "$name: $side: the match did not end"
    [[ $(field "$last" desyncs) == 0 ]] || fail "$name: $side: desyncs"
    "$SIM" --replay "$work/$name-$side.hkr" --verify --trace "$work/$name-$side-replay.jsonl" \
      2>"$work/$name-$side-verify.txt" || fail "$name: $side's replay does not verify"
    frames=$(grep -o '[0-9]* frames' "$work/$name-$side-verify.txt" | cut -d' ' -f1)
    ((frames > 80)) || fail "$name: $side: only $frames frames"
  done
  cmp -s "$work/$name-host.hkr" "$work/$name-join.hkr" || fail "$name: the two replays differ"
}

match direct
# The spectator: to the match's end, every frame's hash the host's.
wait "$watcher" || fail "spectator: exit $? ($(cat "$work/watch.err"))"
hashes() { grep -o '"state_hash":"[^"]*"' "$1"; }
[[ -s $work/watch.jsonl ]] || fail "the spectator traced nothing"
diff <(hashes "$work/direct-host-replay.jsonl") <(hashes "$work/watch.jsonl") >/dev/null ||
  fail "the spectator's frames differ from the players' ($(hashes "$work/watch.jsonl" | wc -l) frames watched)"
grep -q '"watchers":1' "$work/direct-host.jsonl" || fail "the host never saw its spectator"
grep -q '"watchers":1' "$work/direct-join.jsonl" || fail "the joiner never saw the spectator"

match relay HOVERKIN_ROOM_RELAY_ONLY=1

# expect_refusal WHAT PATTERN ARGS...: status 5 within 15 s, saying why.
expect_refusal() {
  local what=$1 pattern=$2
  shift 2
  local start=$SECONDS status=0
  "$SIM" "$@" --passes 50 --trace "$work/refused.jsonl" 2>"$work/refused.err" || status=$?
  ((status == 5)) || fail "$what: exit $status, not 5"
  ((SECONDS - start <= 15)) || fail "$what: $((SECONDS - start)) s"
  grep -q "$pattern" "$work/refused.err" || fail "$what: says $(cat "$work/refused.err")"
}
expect_refusal "an unknown code" "not open" --room-join "127.0.0.1:$port/ABCDEF"
expect_refusal "watching an unknown code" "not open" --room-watch "127.0.0.1:$port/ABCDEF"
# A full room: a host and its joiner in it, a third asks.
"$SIM" --room-host "127.0.0.1:$port" --passes 400 --trace /dev/null 2>"$work/full-host.err" &
wait_line "$work/full-host.err" '^room ' || fail "no code for the full room"
code=$(sed -n 's/^room \([A-Z0-9]*\)$/\1/p' "$work/full-host.err")
"$SIM" --room-join "127.0.0.1:$port/$code" --passes 400 --trace "$work/full-join.jsonl" 2>/dev/null &
wait_line "$work/full-join.jsonl" '"path":"direct"' || fail "the first joiner did not get in"
expect_refusal "a full room" "not open" --room-join "127.0.0.1:$port/$code"
# No server on the port.
expect_refusal "no server" "does not answer" --room-host "127.0.0.1:$(free_port)"
echo "rooms on loopback: direct, relay, a spectator, refusals"
