#!/usr/bin/env bash
# The runner playing a replay: --verify alone checks the hashes without a
# trace (written only to --trace, then the same as a plain replay's), and
# --timedemo prints one line of frame times for every frame of the replay.
#   replay_runner_test.sh HOVERKIN_SIM GAMEDIR
set -u
SIM=$1
cd "$2" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

printf '0 start-match\n' >"$work/start.txt"
"$SIM" --script "$work/start.txt" --passes 400 --computer 1:hard --computer 2:normal --record "$work/r.hkr" \
  --trace /dev/null || fail "recording: exit $?"

"$SIM" --replay "$work/r.hkr" --verify >"$work/verify.out" 2>"$work/verify.err" || fail "--verify: exit $?"
[ -s "$work/verify.out" ] && fail "--verify without --trace wrote a trace"
frames=$(sed -n 's/^replay verified: \([0-9]*\) frames$/\1/p' "$work/verify.err")
[ -n "$frames" ] && [ "$frames" -gt 100 ] || fail "--verify said: $(cat "$work/verify.err")"

"$SIM" --replay "$work/r.hkr" --verify --trace "$work/verified.jsonl" 2>/dev/null || fail "--verify --trace: exit $?"
"$SIM" --replay "$work/r.hkr" >"$work/plain.jsonl" || fail "--replay: exit $?"
cmp -s "$work/verified.jsonl" "$work/plain.jsonl" || fail "--verify --trace differs from the plain replay's trace"
[ "$(wc -l <"$work/plain.jsonl")" -eq "$frames" ] || fail "the trace has not one line a frame"

"$SIM" --timedemo "$work/r.hkr" >"$work/demo.out" 2>"$work/demo.err" || fail "--timedemo: exit $?"
[ "$(wc -l <"$work/demo.out")" -eq 1 ] || fail "--timedemo printed: $(cat "$work/demo.out")"
n='[0-9]+(\.[0-9]{1,3})?'
line='^timedemo: ([0-9]+) frames, '$n' ms, median ('$n') ms, p99 '$n' ms, max ('$n') ms, first '$n' ms, peak RSS ([0-9]+) kB$'
[[ "$(cat "$work/demo.out")" =~ $line ]] || fail "--timedemo line: $(cat "$work/demo.out")"
[ "${BASH_REMATCH[1]}" -eq "$frames" ] || fail "--timedemo played ${BASH_REMATCH[1]} frames of $frames"
awk -v med="${BASH_REMATCH[3]}" -v max="${BASH_REMATCH[6]}" 'BEGIN { exit !(max >= med) }' ||
  fail "the longest frame is shorter than the median"
[ "${BASH_REMATCH[9]}" -gt 1000 ] || fail "peak RSS ${BASH_REMATCH[9]} kB"

head -c 300 /dev/urandom >"$work/garbage.hkr"
"$SIM" --timedemo "$work/garbage.hkr" >/dev/null 2>"$work/garbage.err"
[ $? -eq 2 ] || fail "--timedemo of a bad file: not exit 2"
grep -q "garbage.hkr" "$work/garbage.err" || fail "--timedemo of a bad file does not name it"
"$SIM" --timedemo "$work/r.hkr" --verify >/dev/null 2>&1
[ $? -eq 2 ] || fail "--timedemo with --verify was accepted"
echo passed
