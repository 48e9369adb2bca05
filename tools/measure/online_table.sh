#!/usr/bin/env bash
# The online figures through hoverkin-relay, seed by seed: two runners play
# over an impaired path and each run prints its exit statuses, the loss each
# way as the relay made it and as both traces measured it, whether the match
# waited, and its frames. Runs JOBS pairs at once.
#   [FIRST=N] [KEEP=1] tools/measure/online_table.sh HOVERKIN_SIM HOVERKIN_RELAY GAMEDIR ROW SEEDS [JOBS]
# (seeds FIRST..SEEDS, from 1; KEEP=1 keeps the traces and prints where)
# ROW: loss15 (60 s at 150 ms, 20 ms jitter, 15 % loss), loss5 (the same at
# 5 %), drop2 (a 2 s drop-out 4 s in, at 150 ms and 5 % loss).
set -u
SIM=$(readlink -f "$1")
RELAY=$(readlink -f "$2")
GAME=$(readlink -f "$3")
ROW=$4
SEEDS=$5
JOBS=${6:-4}
. "$(dirname "$(readlink -f "$0")")/../../tests/tools/sim/online_helpers.sh"
cd "$GAME" || exit 1
case $ROW in
  loss15) impair="rtt=150,jitter=20,loss=0.15"; passes=2000 ;;
  loss5) impair="rtt=150,jitter=20,loss=0.05"; passes=2000 ;;
  drop2) impair="rtt=150,jitter=20,loss=0.05,blackout=4:2"; passes=450 ;;
  *) echo "unknown row $ROW"; exit 2 ;;
esac
work=$(mktemp -d)
[[ -n ${KEEP:-} ]] && echo "traces in $work"
[[ -n ${KEEP:-} ]] || trap 'rm -rf "$work"' EXIT
host_opening >"$work/host.txt"
joiner_opening >"$work/join.txt"

one() {  # seed
  local d="$work/$1" hport rport relay host hs js
  mkdir -p "$d"
  hport=$(free_port)
  "$RELAY" --listen 127.0.0.1:0 --to "127.0.0.1:$hport" --impair "$impair,seed=$1" >"$d/relay.out" 2>/dev/null &
  relay=$!
  for _ in $(seq 50); do
    rport=$(sed -n 's/^hoverkin-relay: listening on port \([0-9]*\),.*/\1/p' "$d/relay.out")
    [[ -n $rport ]] && break
    sleep 0.1
  done
  "$SIM" --host "$hport" --script "$work/host.txt" --passes "$passes" --trace "$d/host.jsonl" 2>"$d/host.err" &
  host=$!
  "$SIM" --join "127.0.0.1:$rport" --script "$work/join.txt" --passes "$passes" --trace "$d/join.jsonl" 2>"$d/join.err"
  js=$?
  wait "$host"
  hs=$?
  kill "$relay"
  wait "$relay"
  # The relay's loss each way (all datagrams), in percent.
  real() { awk -v w="$1" '$1 == w":" { gsub(",", ""); print 100 * $8 / $3 }' "$d/relay.out"; }
  local jl hl
  jl=$(tail -1 "$d/join.jsonl")
  hl=$(tail -1 "$d/host.jsonl")
  printf 'seed %3d  exit host %d join %d  real loss j->h %5.1f h->j %5.1f  host loss_pct %s  join loss_pct %s  waited host %d join %d passes  confirmed %s\n' \
    "$1" "$hs" "$js" "$(real client-\>target)" "$(real target-\>client)" \
    "$(grep -o '"loss_pct":\[[^]]*\]' <<<"$hl" | cut -d: -f2)" "$(grep -o '"loss_pct":\[[^]]*\]' <<<"$jl" | cut -d: -f2)" \
    "$(grep -c '"waiting":true' "$d/host.jsonl")" "$(grep -c '"waiting":true' "$d/join.jsonl")" \
    "$(field "$jl" confirmed_frame)"
}

for seed in $(seq "${FIRST:-1}" "$SEEDS"); do
  one "$seed" &
  (($(jobs -rp | wc -l) >= JOBS)) && wait -n
done
wait
