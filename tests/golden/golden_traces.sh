#!/usr/bin/env bash
# The game's behaviour pinned down: seeded random sessions (menu, chooser,
# matches, window events) on every shipped map, run by hoverkin-sim; the
# SHA-256 of each trace and of pages shot along the way must equal the
# recorded ones. A change that alters what the game does shows up here.
# The trace's state_hash field is left out: it describes the state, it is not
# behaviour, and its definition may grow.
#   golden_traces.sh SIM SOAK_SCRIPT GAME_DIR EXPECTED [--update]
set -euo pipefail
sim=$1 soak=$2 game=$3 expected=$4 update=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passes=1500
shots=(250 700 1200)
maps=()
for f in "$game"/Maps/*.hmf; do maps+=("$(basename "$f" .hmf)"); done
((${#maps[@]})) || { echo "no maps in $game/Maps" >&2; exit 1; }

run_one() {  # map seed
  local map=$1 seed=$2 dir=$work/$1-$2 others=() m args=()
  for m in "${maps[@]}"; do [[ $m == "$map" ]] || others+=(--other "$m"); done
  mkdir -p "$dir"
  cp -r "$game" "$dir/game"
  "$soak" --seed "$seed" --passes "$passes" --map "$map" "${others[@]}" >"$dir/script.txt"
  for p in "${shots[@]}"; do args+=(--shot "$p=$dir/shot$p.png"); done
  local status=0
  (cd "$dir/game" && "$sim" --script ../script.txt --passes "$passes" --seed "$seed" "${args[@]}" --trace ../trace.jsonl) \
    || status=$?
  {
    echo "$map-$seed status $status"
    echo "$map-$seed trace $(sed -E 's/,"state_hash":("0x[0-9a-f]{16}"|null)//' "$dir/trace.jsonl" | sha256sum | cut -c1-64)"
    for p in "${shots[@]}"; do echo "$map-$seed shot$p $(sha256sum <"$dir/shot$p.png" | cut -c1-64)"; done
  } >"$dir/result.txt"
}

for map in "${maps[@]}"; do
  for seed in 1 2; do run_one "$map" "$seed" & done
done
wait
cat "$work"/*/result.txt | sort >"$work/actual.txt"

if [[ $update == --update ]]; then
  cp "$work/actual.txt" "$expected"
  echo "recorded $(wc -l <"$expected") lines in $expected"
  exit 0
fi
if ! diff -u "$expected" "$work/actual.txt"; then
  echo "golden traces differ: the game behaves differently from what was recorded" >&2
  exit 1
fi
echo "golden traces: $(wc -l <"$expected") hashes equal"
