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

# --settings is only read: a visit to the settings screen that changes the
# music volume and leaves, then a map chosen, leave the file's bytes (a
# comment, a line the game does not understand) as they were, keep no
# damaged copy, and leave even a dead writer's temporary beside it alone.
mkdir "$work/config"
printf '# mine\n[sound]\nmusic_volume = 60\nnonsense\n' >"$work/config/settings.ini"
cp "$work/config/settings.ini" "$work/original.ini"
: >"$work/config/settings.ini.tmp999999999"
before=$(ls -lA --time-style=+%s.%N "$work/config" | sort; stat -c %Y.%y "$work/config")
printf '1 key RIGHT\n2 key RETURN\n3 key LEFT\n4 key ESCAPE\n' >"$work/visit.txt"
printf '0 dialog Maps/Cave.hmf\n1 key DOWN\n2 key RETURN\n' >"$work/choose.txt"
for script in visit choose; do
  "$SIM" --modern --settings "$work/config/settings.ini" --script "$work/$script.txt" --passes 8 \
    >"$work/$script.jsonl" || fail "$script: exit $?"
done
python3 - "$work/visit.jsonl" "$work/choose.jsonl" <<'PY' || fail "the settings screen was not visited, or no map chosen"
import json, sys
at = {j["pass"]: j for j in map(json.loads, open(sys.argv[1]))}
assert "Громкость музыки" in at[2]["overlay"], at[2]["overlay"]
assert "60%" in at[2]["overlay"] and "55%" in at[3]["overlay"], (at[2]["overlay"], at[3]["overlay"])
assert "Громкость музыки" not in at[4]["overlay"], at[4]["overlay"]
chose = {j["pass"]: j for j in map(json.loads, open(sys.argv[2]))}
assert chose[3]["map"] == "Cave", chose[3]["map"]
PY
cmp "$work/original.ini" "$work/config/settings.ini" || fail "the runner wrote its --settings file"
[ "$(ls -lA --time-style=+%s.%N "$work/config" | sort; stat -c %Y.%y "$work/config")" = "$before" ] ||
  fail "the runner changed the settings folder: $(ls -la "$work/config")"
echo passed
