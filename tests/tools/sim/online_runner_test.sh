#!/usr/bin/env bash
# Two runners online on loopback through a whole scripted match (the host
# starts it, both fly and fire, the host leaves with Escape): both end on the
# same state hash, both replays verify and hold the same frames, keys and
# hashes. A runner whose peer never comes gives up after 10 s with status 5.
#   online_runner_test.sh HOVERKIN_SIM GAMEDIR
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$1
cd "$2" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  host_opening
  cat <<'SCRIPT'
100 down S I
110 up S I
120 down D Y
150 up D Y
200 key ESCAPE
SCRIPT
} >"$work/host.txt"
# The joiner flies with the other key set, then with the first one: either
# drives its player.
{
  joiner_opening
  cat <<'SCRIPT'
75 down A
95 up A
105 down RIGHT NUMPAD8
125 up RIGHT NUMPAD8
140 down W Y
170 up W Y
# The match is the host's to start: ignored here.
5 start-match
SCRIPT
} >"$work/join.txt"

port=$(free_port)
"$SIM" --host "$port" --script "$work/host.txt" --passes 260 --trace "$work/host.jsonl" --record "$work/host.hkr" \
  2>"$work/host.err" &
host=$!
"$SIM" --join "127.0.0.1:$port" --script "$work/join.txt" --passes 260 --trace "$work/join.jsonl" \
  --record "$work/join.hkr" 2>"$work/join.err" || fail "joiner: exit $? ($(cat "$work/join.err"))"
wait "$host" || fail "host: exit $? ($(cat "$work/host.err"))"

hlast=$(tail -1 "$work/host.jsonl")
jlast=$(tail -1 "$work/join.jsonl")
hhash=$(field "$hlast" state_hash)
[[ $hhash == \"0x* ]] || fail "host ends without a match state: $hhash"
[[ $hhash == "$(field "$jlast" state_hash)" ]] || fail "the peers end on different states"
for side in host join; do
  last=$(tail -1 "$work/$side.jsonl")
  grep -q '"net":{"rtt_ms":' <<<"$last" || fail "$side: no net field"
  [[ $(field "$last" desyncs) == 0 ]] || fail "$side: desyncs"
  [[ $(field "$last" in_menu) == true ]] || fail "$side: the match did not end"
  "$SIM" --replay "$work/$side.hkr" --verify --trace "$work/$side-replay.jsonl" 2>"$work/$side-verify.txt" ||
    fail "$side: the replay does not verify: $(cat "$work/$side-verify.txt")"
  frames=$(grep -o '[0-9]* frames' "$work/$side-verify.txt" | cut -d' ' -f1)
  # The wall clock paces the passes: a loaded machine runs fewer frames in
  # the 195 passes between the start and the Escape, but the match ran.
  ((frames > 80)) || fail "$side: only $frames frames recorded"
  [[ $(field "$last" confirmed_frame) == $((frames - 1)) ]] || fail "$side: confirmed frame is not the last recorded"
done
cmp -s "$work/host.hkr" "$work/join.hkr" || fail "the two replays differ"
# The replay ends where the match ended on both.
[[ $(field "$(tail -1 "$work/host-replay.jsonl")" state_hash) == "$hhash" ]] || fail "the replay ends elsewhere"
# The joiner drew the match frames itself, and each side saw the other
# player's chopper fly (its keys came over the network).
grep -q '"frame_drawn":true' "$work/join.jsonl" || fail "the joiner drew no frame"
moved() {  # trace, object index: how many places the chopper was seen at
  python3 -c 'import json,sys
seen={(o["objects"][int(sys.argv[2])]["x"],o["objects"][int(sys.argv[2])]["y"]) for o in map(json.loads,open(sys.argv[1])) if o["in_game"]}
print(len(seen))' "$1" "$2"
}
(($(moved "$work/host.jsonl" 1) > 20)) || fail "the host did not see the joiner's chopper fly"
(($(moved "$work/join.jsonl" 0) > 20)) || fail "the joiner did not see the host's chopper fly"

# Nobody comes: status 5 after the 10 s wait, with the start-up line written;
# the joiner says the address does not answer.
start=$SECONDS
"$SIM" --host "$(free_port)" --passes 5 --trace "$work/alone-host.jsonl" 2>"$work/alone-host.err" &
alone=$!
"$SIM" --join "127.0.0.1:$(free_port)" --passes 5 --trace "$work/alone-join.jsonl" 2>"$work/alone-join.err"
jstatus=$?
wait "$alone"
hstatus=$?
((jstatus == 5 && hstatus == 5)) || fail "no peer: exit $hstatus (host), $jstatus (joiner), not 5"
((SECONDS - start >= 9)) || fail "gave up before 10 s"
for side in host join; do
  [[ $(wc -l <"$work/alone-$side.jsonl") == 1 ]] || fail "$side alone: not just the start-up line"
done
grep -q "no peer came" "$work/alone-host.err" || fail "host alone: no message"
grep -q "Адрес не отвечает" "$work/alone-join.err" || fail "join alone: no message ($(cat "$work/alone-join.err"))"
echo passed
