#!/usr/bin/env bash
# Two runners play a whole match through hoverkin-relay at a 150 ms round
# trip, 20 ms of jitter and 5 % loss each way: the joiner sends to the relay,
# which passes its packets to the host and the host's back. Player 2 flies,
# then dives into the ground until its last life is gone, so the match ends
# by its rules with player 1 the winner on both. Both replays verify and are
# the same file, no desync, and both peers rolled back (the network was bad).
#   online_relay_test.sh HOVERKIN_SIM HOVERKIN_RELAY GAMEDIR
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$1
RELAY=$2
cd "$3" || exit 1
work=$(mktemp -d)
relay=
trap '[[ -n $relay ]] && kill "$relay" 2>/dev/null; rm -rf "$work"' EXIT

{
  host_opening
  cat <<'SCRIPT'
100 down S I
110 up S I
120 down D Y
150 up D Y
160 down W
180 up W
SCRIPT
} >"$work/host.txt"
{
  joiner_opening
  cat <<'SCRIPT'
75 down RIGHT
95 up RIGHT
105 down UP NUMPAD8
125 up UP NUMPAD8
130 down LEFT
150 up LEFT
165 down RIGHT NUMPAD9
185 up RIGHT NUMPAD9
# Into the ground, life after life.
200 down DOWN
SCRIPT
} >"$work/join.txt"

hport=$(free_port)
"$RELAY" --listen 127.0.0.1:0 --to "127.0.0.1:$hport" --impair rtt=150,jitter=20,loss=0.05,seed=11 \
  >"$work/relay.out" 2>"$work/relay.err" &
relay=$!
for _ in $(seq 50); do
  rport=$(sed -n 's/^hoverkin-relay: listening on port \([0-9]*\),.*/\1/p' "$work/relay.out")
  [[ -n $rport ]] && break
  sleep 0.1
done
[[ -n $rport ]] || fail "the relay did not start: $(cat "$work/relay.err")"

"$SIM" --host "$hport" --script "$work/host.txt" --passes 420 --trace "$work/host.jsonl" --record "$work/host.hkr" \
  2>"$work/host.err" &
host=$!
"$SIM" --join "127.0.0.1:$rport" --script "$work/join.txt" --passes 420 --trace "$work/join.jsonl" \
  --record "$work/join.hkr" 2>"$work/join.err" || fail "joiner: exit $? ($(cat "$work/join.err"))"
wait "$host" || fail "host: exit $? ($(cat "$work/host.err"))"
kill "$relay"
wait "$relay"
relay=
# The relay carried both ways and lost packets on them.
for way in 'client->target' 'target->client'; do
  dropped=$(sed -n "s/^$way: received \([0-9]*\) packets.*dropped \([0-9]*\),.*/\1 \2/p" "$work/relay.out")
  read -r received lost <<<"$dropped"
  ((received > 300 && lost > 0)) || fail "relay $way: received ${received:-?}, dropped ${lost:-?}"
done

for side in host join; do
  last=$(tail -1 "$work/$side.jsonl")
  [[ $(field "$last" in_menu) == true ]] || fail "$side: the match did not end"
  # Player 2's last life went: player 1 won, on both.
  grep -q '"wins":\[1,0\]' <<<"$last" || fail "$side: wins $(grep -o '"wins":[^]]*]' <<<"$last")"
  [[ $(field "$last" desyncs) == 0 ]] || fail "$side: desyncs"
  (($(field "$last" rollbacks) > 0)) || fail "$side: no rollback"
  (($(field "$last" rtt_ms) >= 120)) || fail "$side: round trip $(field "$last" rtt_ms) ms"
  (($(field "$last" input_delay) >= 1)) || fail "$side: input delay $(field "$last" input_delay)"
  "$SIM" --replay "$work/$side.hkr" --verify --trace "$work/$side-replay.jsonl" 2>"$work/$side-verify.txt" ||
    fail "$side: the replay does not verify: $(cat "$work/$side-verify.txt")"
  frames=$(grep -o '[0-9]* frames' "$work/$side-verify.txt" | cut -d' ' -f1)
  # Passes are paced by the clock and frames by the peer's inputs, so on a
  # busy machine the dive comes at an earlier frame (196 seen on two busy
  # cores, 256 on an idle machine); the match still runs well past the openings.
  ((frames > 120)) || fail "$side: only $frames frames recorded"
  # Keys past the last frame may be known too: the match ended by its rules.
  (($(field "$last" confirmed_frame) >= frames - 1)) || fail "$side: frames recorded past the confirmed one"
done
cmp -s "$work/host.hkr" "$work/join.hkr" || fail "the two replays differ"
[[ $(field "$(tail -1 "$work/host.jsonl")" state_hash) == "$(field "$(tail -1 "$work/join.jsonl")" state_hash)" ]] ||
  fail "the peers end on different states"
# The replay plays to the same end: player 1 the winner.
grep -q '"wins":\[1,0\]' <(tail -1 "$work/host-replay.jsonl") || fail "the replay ends elsewhere"
# What the match went through, for the log.
for side in host join; do echo "$side: $(grep -o '"net":{[^}]*}' <(tail -1 "$work/$side.jsonl")), $(cat "$work/$side-verify.txt")"; done
grep -E '^(client|target)' "$work/relay.out"
echo passed
