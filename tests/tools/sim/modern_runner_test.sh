#!/usr/bin/env bash
# The runner's --modern on the command line: Return alone, or a pad's A,
# starts a match in the menu; without --modern the same script leaves the
# classic menu as it is. --settings only with --modern.
#   modern_runner_test.sh HOVERKIN_SIM GAMEDIR
set -u
SIM=$1
cd "$2" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
in_game() { sed -n "$(($2 + 2))p" "$1" | grep -q '"in_game":true'; }

printf '2 key RETURN\n' >"$work/return.txt"
printf '1 pad-connect 0\n2 pad-button 0 A down\n3 pad-button 0 A up\n' >"$work/pad.txt"
for script in return pad; do
  "$SIM" --modern --script "$work/$script.txt" --passes 6 >"$work/modern-$script.jsonl" || fail "--modern $script: exit $?"
  in_game "$work/modern-$script.jsonl" 5 || fail "--modern: $script did not start a match"
  "$SIM" --script "$work/$script.txt" --passes 6 >"$work/classic-$script.jsonl" || fail "classic $script: exit $?"
  in_game "$work/classic-$script.jsonl" 5 && fail "classic: $script started a match"
done
"$SIM" --settings "$work/s.ini" --passes 1 >/dev/null 2>&1
[ $? -eq 2 ] || fail "--settings without --modern was accepted"
echo passed
