#!/usr/bin/env bash
# The joiner's game is killed mid-match and started again: it joins the same
# host within the wait, the host sends the match's keys so far, the new game
# plays them again and the same match goes on on both, to its end by the
# rules (player 2 dives into the ground). Both replays verify and are the same
# file; the host waited while the joiner was gone. Before it, a stranger's
# game (no seat kept) joining the silent player's place is told the game is
# taken.
#   online_rejoin_test.sh HOVERKIN_SIM GAMEDIR
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$1
cd "$2" || exit 1
work=$(mktemp -d)
pids=()
# The joining game keeps its seat in the cache folder, here the test's own.
export XDG_CACHE_HOME="$work/cache"
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

host_opening >"$work/host.txt"
joiner_opening >"$work/join.txt"
# The game started again flies a little, then into the ground.
printf '10 down RIGHT\n30 up RIGHT\n40 down DOWN\n' >"$work/again.txt"
port=$(free_port)
"$SIM" --host "$port" --script "$work/host.txt" --passes 600 --trace "$work/host.jsonl" --record "$work/host.hkr" \
  2>"$work/host.err" &
host=$!
pids+=("$host")
"$SIM" --join "127.0.0.1:$port" --script "$work/join.txt" --passes 2000 --trace "$work/first.jsonl" 2>/dev/null &
first=$!
disown "$first"
pids+=("$first")
for _ in $(seq 200); do
  line=$(tail -1 "$work/first.jsonl" 2>/dev/null)
  [[ $line == *'}' ]] && (($(field "$line" confirmed_frame) >= 90)) && break
  sleep 0.1
done
kill -9 "$first"
ls "$XDG_CACHE_HOME"/hoverkin/seats/*.seat >/dev/null || fail "the joiner kept no seat"
sleep 2
# A stranger may not take the seat: exit 5, told so rather than left to give
# up on the address after the joiner's 10 s, and the game goes on waiting.
start=$(date +%s%N)
XDG_CACHE_HOME="$work/stranger" "$SIM" --join "127.0.0.1:$port" --passes 10 --trace /dev/null 2>"$work/stranger.err"
rc=$?
((rc == 5)) || fail "the stranger: exit $rc ($(cat "$work/stranger.err"))"
grep -q "Игра уже занята" "$work/stranger.err" || fail "the stranger was told: $(cat "$work/stranger.err")"
(($(date +%s%N) - start < 9000000000)) || fail "the stranger waited $((($(date +%s%N) - start) / 1000000)) ms"
"$SIM" --join "127.0.0.1:$port" --script "$work/again.txt" --passes 300 --trace "$work/again.jsonl" \
  --record "$work/again.hkr" 2>"$work/again.err" || fail "the game joining again: exit $? ($(cat "$work/again.err"))"
wait "$host" || fail "host: exit $? ($(cat "$work/host.err"))"
grep -q "joined again at frame" "$work/again.err" || fail "not joined again: $(cat "$work/again.err")"
grep -q '"waiting":true' "$work/host.jsonl" || fail "the host never waited"
for side in host again; do
  last=$(tail -1 "$work/$side.jsonl")
  [[ $(field "$last" in_menu) == true ]] || fail "$side: the match did not end"
  grep -q '"wins":\[1,0\]' <<<"$last" || fail "$side: wins $(grep -o '"wins":[^]]*]' <<<"$last")"
  [[ $(field "$last" desyncs) == 0 ]] || fail "$side: desyncs"
  "$SIM" --replay "$work/$side.hkr" --verify --trace /dev/null 2>"$work/$side-verify.txt" ||
    fail "$side: the replay does not verify: $(cat "$work/$side-verify.txt")"
done
cmp -s "$work/host.hkr" "$work/again.hkr" || fail "the two replays differ"
frames=$(grep -o '[0-9]* frames' "$work/host-verify.txt" | cut -d' ' -f1)
# Past the frame where the first game was killed (90) and on to the end.
((frames > 100)) || fail "only $frames frames"
grep "joined again" "$work/again.err"
[[ -z $(ls "$XDG_CACHE_HOME"/hoverkin/seats/ 2>/dev/null) ]] || fail "the seat stays kept after the session"
echo "host: $(grep -o '"net":{[^}]*}' <(tail -1 "$work/host.jsonl")), $(cat "$work/host-verify.txt")"
echo passed
