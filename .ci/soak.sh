#!/usr/bin/env bash
# CI: long random sessions of the whole game under AddressSanitizer and
# UndefinedBehaviorSanitizer, one per shipped map.
#   .ci/soak.sh [--short] [--passes N] [--seed N] [--jobs N] [MAP...]
# Default 50000 passes per map; --short is 3000, what the CI run affords.
# Each map runs twice, the second time twice as long with the same seed: both
# must close the game themselves in their last pass (the script ends with a
# click on the exit button), show no error, leave no Debug.txt, write nothing
# on standard error (no sanitizer report, no leak), and the long run must not
# use noticeably more memory at its peak than the short one.
# Environment: SOAK_BUILD_DIR (build-soak), HOVERKIN_GAME_DIR (build/game).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
passes=50000
seed=1
jobs=3
maps=()
while (($#)); do
  case $1 in
    --short) passes=3000 ;;
    --passes) passes=$2; shift ;;
    --seed) seed=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    -*) echo "usage: $0 [--short] [--passes N] [--seed N] [--jobs N] [MAP...]" >&2; exit 2 ;;
    *) maps+=("$1") ;;
  esac
  shift
done
build=${SOAK_BUILD_DIR:-$root/build-soak}
game=${HOVERKIN_GAME_DIR:-$root/build/game}
if [[ ! -f "$game/.content-stamp" ]]; then
  echo "soak.sh: no generated data tree in $game (build the target game-content, or set HOVERKIN_GAME_DIR)" >&2
  exit 2
fi
shipped=()
for f in "$game"/Maps/*.hmf; do shipped+=("$(basename "$f" .hmf)"); done
((${#maps[@]})) || maps=("${shipped[@]}")

# A sanitizer build that exists already (CI's) is used as it is configured.
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOVERKIN_SANITIZE=ON -DHOVERKIN_BUILD_CONTENT=OFF \
    -DHOVERKIN_BUILD_BENCH=OFF -DHOVERKIN_GAME_DIR="$game" >/dev/null
fi
cmake --build "$build" --target hoverkin-sim hoverkin-soak-script -j "$(nproc)"
sim=$build/tools/sim/hoverkin-sim
soak_script=$build/tools/soak/hoverkin-soak-script
mkdir -p "$build/soak"

# The sanitizers' own settings: every report is fatal, leaks are looked for at
# exit. A small quarantine, so that the peak memory shows the game and not
# how far the quarantine has filled (it would grow up to 256 MB by default).
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=

# One run in a private copy of the data tree (Debug.txt would land there).
# Leaves in $work: script.txt, summary.txt (trace_summary.awk), time.txt
# (wall seconds, peak KB), status, stderr.log and rss.txt (VmRSS samples, KB).
soak_one() {  # map passes
  local map=$1 n=$2 work=$build/soak/$1-$2 others=() m
  for m in "${shipped[@]}"; do [[ $m == "$map" ]] || others+=(--other "$m"); done
  rm -rf "$work"
  mkdir -p "$work"
  cp -r "$game" "$work/game"
  "$soak_script" --seed "$seed" --passes "$n" --map "$map" "${others[@]}" >"$work/script.txt"
  mkfifo "$work/trace"
  awk -f tools/soak/trace_summary.awk <"$work/trace" >"$work/summary.txt" &
  local reader=$!
  (cd "$work/game" &&
    exec /usr/bin/time -o ../time.txt -f '%e %M' "$sim" --script ../script.txt --passes "$n" --trace ../trace) \
    2>"$work/stderr.log" &
  local timer=$! child=
  : >"$work/rss.txt"
  while kill -0 "$timer" 2>/dev/null; do
    [[ -n $child ]] || child=$(awk '{print $1}' "/proc/$timer/task/$timer/children" 2>/dev/null || true)
    [[ -z $child ]] || awk '/^VmRSS:/ {print $2}' "/proc/$child/status" >>"$work/rss.txt" 2>/dev/null || true
    sleep 0.2
  done
  local status=0
  wait "$timer" || status=$?
  # A runner that stopped before it opened its trace leaves the reader
  # waiting for a writer: one opening and closing of the pipe ends it.
  local pipe
  exec {pipe}<>"$work/trace"
  exec {pipe}>&-
  wait "$reader"
  echo "$status" >"$work/status"
}

# Judges one run; prints one line and fails when something is wrong.
judge() {  # map passes
  local work=$build/soak/$1-$2 n=$2 problems=()
  local status summary wall peak rss
  status=$(cat "$work/status")
  summary=$(cat "$work/summary.txt")
  read -r wall peak < <(tail -1 "$work/time.txt")  # after time's note of a non-zero status
  # Resident memory sampled five times a second: its range in the second tenth of
  # the run (the first matches are played) and in the last tenth.
  rss=$(awk '{ v[NR] = $1 } END {
      n = NR; if (n < 10) { print "too few samples"; exit }
      a = int(n / 10) + 1; b = int(n / 5); lo = hi = v[a]
      for (i = a; i <= b; i++) { if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i] }
      c = n - int(n / 10) + 1; lo2 = hi2 = v[c]
      for (i = c; i <= n; i++) { if (v[i] < lo2) lo2 = v[i]; if (v[i] > hi2) hi2 = v[i] }
      printf "rss %d-%d MB early, %d-%d MB late", lo / 1024, hi / 1024, lo2 / 1024, hi2 / 1024 }' "$work/rss.txt")
  local last=${summary#*last_pass=}; last=${last%% *}
  local errors=${summary#*error_lines=}; errors=${errors%% *}
  [[ $status == 3 ]] || problems+=("exit status $status, not 3 (closed by the exit button)")
  [[ $last == $((n - 1)) ]] || problems+=("the last pass traced is $last, not $((n - 1))")
  [[ $errors == 0 ]] || problems+=("errors shown: ${summary#*first_error=}")
  [[ ! -e $work/game/Debug.txt ]] || problems+=("Debug.txt written: $(head -c 300 "$work/game/Debug.txt")")
  [[ ! -s $work/stderr.log ]] || problems+=("standard error (see $work/stderr.log): $(head -n 5 "$work/stderr.log")")
  printf '%-10s %6d passes %7.1f s  peak %4d MB  %s\n    %s\n' "$1" "$n" "$wall" "$((peak / 1024))" "$rss" \
    "${summary%% first_error=*}"
  if ((${#problems[@]})); then
    printf '    FAILED: %s\n' "${problems[@]}"
    return 1
  fi
  rm -rf "$work/game" "$work/trace"
}

echo "== soak: ${#maps[@]} map(s), $passes and $((2 * passes)) passes, seed $seed, $jobs at a time"
start=$(date +%s)
for map in "${maps[@]}"; do
  for n in "$passes" "$((2 * passes))"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    soak_one "$map" "$n" &
  done
done
wait

failed=0
for map in "${maps[@]}"; do
  judge "$map" "$passes" || failed=1
  judge "$map" "$((2 * passes))" || failed=1
  # Flat memory: twice the passes may not raise the peak by more than 8 MB
  # plus 10 %; a match that kept a surface or a sound would add far more.
  read -r _ short < <(tail -1 "$build/soak/$map-$passes/time.txt")
  read -r _ long < <(tail -1 "$build/soak/$map-$((2 * passes))/time.txt")
  if ((long > short + 8192 + short / 10)); then
    echo "    FAILED: $map: peak memory grew from $((short / 1024)) MB to $((long / 1024)) MB with twice the passes"
    failed=1
  else
    echo "    $map: peak memory $((short / 1024)) MB -> $((long / 1024)) MB with twice the passes: flat"
  fi
done
echo "== soak: $(($(date +%s) - start)) s, $([[ $failed == 0 ]] && echo passed || echo FAILED)"
exit $failed
