#!/usr/bin/env bash
# CI: every reader of outside input under libFuzzer for a short while.
#   .ci/fuzz.sh [TARGET...]        (default: all of them)
# Environment: FUZZ_SECONDS (per target: 30, less on a machine of few cores), FUZZ_BUILD_DIR (build-fuzz),
# HOVERKIN_GAME_DIR (build/game: the generated data tree the corpora start from).
# Each target's corpus grows in $FUZZ_BUILD_DIR/corpus/TARGET and is kept for
# the next run. A crash, leak, timeout or memory blow-up fails the run; the
# input that caused it is kept in $FUZZ_BUILD_DIR/crashes/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
game=${HOVERKIN_GAME_DIR:-$root/build/game}
all=(bitmap jpeg map_file model_file script track_list wave match replay net_packet room_message)
# The targets run as many at a time as there are cores, 30 s each; on a
# machine of few cores each gets less (at least 15 s), so the whole run keeps
# near 80 s there.
seconds=$(( $(nproc) * 80 / ${#all[@]} ))
((seconds > 30)) && seconds=30
((seconds < 15)) && seconds=15
seconds=${FUZZ_SECONDS:-$seconds}
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

if [[ ! -f "$game/.content-stamp" ]]; then
  echo "fuzz.sh: no generated data tree in $game (build the target game-content, or set HOVERKIN_GAME_DIR)" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DHOVERKIN_FUZZ=ON -DHOVERKIN_BUILD_CONTENT=OFF \
  -DHOVERKIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" hoverkin-soak-script

# The runner-script seeds come from the soak generator, so they use every
# command the way a real session does.
soak_script=$build/tools/soak/hoverkin-soak-script

# Copies the files that match into a fresh seed folder; big files only slow
# the fuzzer down, small ones reach the same code.
fresh_seeds() {  # target
  rm -rf "$build/seeds/$1"
  mkdir -p "$build/seeds/$1"
}
seed_from_content() {  # target, largest size in KiB, find arguments...
  local target=$1 size=$2
  shift 2
  fresh_seeds "$target"
  find "$game" -type f -size -"$size"k "$@" -exec cp -t "$build/seeds/$target" --backup=numbered {} +
}

# One target's run; its line of the summary goes to logs/TARGET.summary and
# its status to logs/TARGET.status.
fuzz_one() {
  local t=$1 corpus crashes max_len extra seeds log rc execs cov units found
  case $t in
    bitmap) seed_from_content "$t" 64 -name '*.bmp' ;;
    jpeg) seed_from_content "$t" 80 -name '*.jpg' ;;
    map_file) seed_from_content "$t" 64 -name '*.hmf' ;;
    model_file) seed_from_content "$t" 64 -name '*.mdl' ;;
    track_list) seed_from_content "$t" 64 -name 'Songs.num' ;;
    wave) seed_from_content "$t" 64 -name '*.wav' ;;
    script)
      fresh_seeds "$t"
      for s in 1 2 3; do
        "$soak_script" --seed "$s" --passes 400 --map FuelFight --other Cave \
          >"$build/seeds/script/soak$s.txt"
      done
      ;;
    match) fresh_seeds "$t" ;;  # its seeds pack a model and a map: fuzz/seeds/match
    replay) fresh_seeds "$t" ;;  # recorded runs of the runner on the generated data: fuzz/seeds/replay
    net_packet) fresh_seeds "$t" ;;  # one packet of each kind: fuzz/seeds/net_packet
    room_message) fresh_seeds "$t" ;;  # one message of each kind: fuzz/seeds/room_message
    *) echo "fuzz.sh: unknown target $t" >&2; echo 2 >"$build/logs/$t.status"; return ;;
  esac
  corpus=$build/corpus/$t
  crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  # jpeg seeds are a bit bigger than the rest, and every seed should be read whole.
  max_len=65536
  [[ $t == jpeg ]] && max_len=81920
  extra=()
  # The match target grows maps up to the largest block count itself (its
  # own mutator keeps other inputs within 64 KiB): a map of 65,533 blocks is
  # 786,424 bytes, with the model text and keys about 787 KB.
  [[ $t == match ]] && max_len=800000 && extra+=(-len_control=0)
  [[ -f fuzz/dict/$t.dict ]] && extra+=(-dict="fuzz/dict/$t.dict")
  # One game serves every input of the match target, as a player starts match
  # after match, so memory kept from one input to the next is no leak; the
  # soak run looks for leaks in whole sessions.
  [[ $t == match ]] && extra+=(-detect_leaks=0)
  seeds=("$build/seeds/$t" "fuzz/seeds/$t")
  # (the match regressions are a map and a model file each, not packed inputs)
  [[ -d fuzz/regressions/$t && $t != match ]] && seeds+=("fuzz/regressions/$t")
  log=$build/logs/$t.log
  echo "== fuzz_$t: ${seconds} s"
  set +e
  # The replay target loads what it decodes in the generated game folder.
  HOVERKIN_GAME_DIR="$game" \
  ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=$max_len \
    -print_final_stats=1 -artifact_prefix="$crashes/" "${extra[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  units=$(ls "$corpus" | wc -l)
  if ((rc == 0)); then
    echo "fuzz_$t: ok, ${execs:-?} exec/s, ${cov:-no coverage line}, corpus $units" >"$build/logs/$t.summary"
  else
    found=$(grep -Eo "(crash|leak|timeout|oom|slow-unit)-[0-9a-f]+" "$log" | tail -1 || true)
    {
      echo "fuzz_$t: FAILED (exit $rc), input kept as $crashes/${found:-?}, log $log"
      grep -E -m 3 "ERROR: |runtime error:|==[0-9]+==" "$log" | sed 's/^/    /' || true
    } >"$build/logs/$t.summary"
  fi
  echo "$rc" >"$build/logs/$t.status"
}

# As many targets at a time as there are cores: each fuzzer uses one.
mkdir -p "$build/logs"
running=0
for t in "${targets[@]}"; do
  rm -f "$build/logs/$t.status" "$build/logs/$t.summary"
  fuzz_one "$t" &
  running=$((running + 1))
  if ((running >= $(nproc))); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
summary=()
for t in "${targets[@]}"; do
  [[ "$(cat "$build/logs/$t.status" 2>/dev/null || echo 1)" == 0 ]] || status=1
  summary+=("$(cat "$build/logs/$t.summary" 2>/dev/null || echo "fuzz_$t: no result")")
done

echo "== fuzzing summary"
printf '  %s\n' "${summary[@]}"
exit $status
