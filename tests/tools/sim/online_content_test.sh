#!/usr/bin/env bash
# Two runners online on loopback, the joiner's game folder lacking the host's
# map and a model and holding another version of the other model: the host
# sends what is missing, the joiner keeps it in its cache (never in its game
# folder), plays the match from there on the same states, and keeps its own
# map choice; a second session finds the set in the cache and sends nothing.
# A host that closes in the middle of a transfer ends the joiner's session
# (status 5) with nothing of it left in the cache, and joining again works.
#   online_content_test.sh HOVERKIN_SIM GAMEDIR
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$(realpath "$1")
GAME=$(cd "$2" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
listing() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }

# The joiner's game: no Cave map, no left LALW_1 model, a changed right one.
cp -r "$GAME" "$work/joiner-game"
rm "$work/joiner-game/Maps/Cave.hmf"
rm -r "$work/joiner-game/Models/PLeft/LALW_1"
printf '\r\n' >>"$work/joiner-game/Models/PRight/LALW_1/Model.mdl"
export XDG_CACHE_HOME="$work/cache"
cache="$XDG_CACHE_HOME/hoverkin/net"

# The host chooses Cave with the map button and starts; the joiner chooses
# Bridges for itself first.
cat >"$work/host.txt" <<'SCRIPT'
0 dialog Maps/Cave.hmf
0 mouse 88 97
0 button down
1 button up
5 start-match
40 down D Y
60 up D
80 down W
100 up W Y
150 key ESCAPE
SCRIPT
cat >"$work/join.txt" <<'SCRIPT'
0 dialog Maps/Bridges.hmf
0 mouse 88 97
0 button down
1 button up
50 down LEFT NUMPAD7
70 up LEFT
90 down UP
110 up UP NUMPAD7
SCRIPT

# A late pass runs at once, so on a busy machine pass 150 (the host's Escape)
# may come close to the last pass: 170 passes more leave at least 5 s of the
# clock for both to agree on the match's last frame.
session() {  # name: one session, traces and replays under $work/NAME-*
  local port
  port=$(free_port)
  (cd "$GAME" && "$SIM" --host "$port" --script "$work/host.txt" --passes 320 --trace "$work/$1-host.jsonl" \
    --record "$work/$1-host.hkr" 2>"$work/$1-host.err") &
  local host=$!
  (cd "$work/joiner-game" && "$SIM" --join "127.0.0.1:$port" --script "$work/join.txt" --passes 320 \
    --trace "$work/$1-join.jsonl" --record "$work/$1-join.hkr" 2>"$work/$1-join.err") ||
    fail "$1 joiner: exit $? ($(cat "$work/$1-join.err"))"
  wait "$host" || fail "$1 host: exit $? ($(cat "$work/$1-host.err"))"
  local hlast jlast
  hlast=$(tail -1 "$work/$1-host.jsonl")
  jlast=$(tail -1 "$work/$1-join.jsonl")
  [[ $(field "$hlast" state_hash) == \"0x* ]] || fail "$1: the host ends without a match state"
  [[ $(field "$hlast" state_hash) == "$(field "$jlast" state_hash)" ]] || fail "$1: the peers end on different states"
  [[ $(field "$jlast" desyncs) == 0 && $(field "$jlast" in_menu) == true ]] || fail "$1: the joiner's match went wrong"
  grep -q '"in_game":true,.*"map":"Cave"' "$work/$1-join.jsonl" || fail "$1: the joiner did not play Cave"
  [[ $(field "$jlast" map) == '"Bridges"' ]] || fail "$1: the joiner's own map is not back: $(field "$jlast" map)"
  for side in host join; do
    (cd "$GAME" && "$SIM" --replay "$work/$1-$side.hkr" --verify >/dev/null 2>"$work/$1-$side-verify.txt") ||
      fail "$1 $side: the replay does not verify: $(cat "$work/$1-$side-verify.txt")"
  done
  cmp -s "$work/$1-host.hkr" "$work/$1-join.hkr" || fail "$1: the two replays differ"
  # The joiner's replay plays in its own folder too: the pictures it lacks
  # come from the set in its cache; without that cache they are missing.
  (cd "$work/joiner-game" && "$SIM" --replay "$work/$1-join.hkr" --verify >/dev/null 2>"$work/$1-own-verify.txt") ||
    fail "$1: the joiner's replay does not verify in its own folder: $(cat "$work/$1-own-verify.txt")"
  (cd "$work/joiner-game" && XDG_CACHE_HOME="$work/no-cache" "$SIM" --replay "$work/$1-join.hkr" --verify \
    >/dev/null 2>"$work/$1-no-cache.txt")
  [[ $? == 2 ]] && grep -q "pictures missing" "$work/$1-no-cache.txt" ||
    fail "$1: without the cache the joiner's replay should lack pictures: $(cat "$work/$1-no-cache.txt")"
}

before=$(listing "$work/joiner-game")
session first
grep -q "received [0-9]* files, [0-9]* bytes in [0-9]* ms" "$work/first-join.err" ||
  fail "first: the joiner received nothing: $(cat "$work/first-join.err")"
grep -q "sent [0-9]* bytes of its files" "$work/first-host.err" || fail "first: the host sent nothing"
sets=("$cache"/*)
((${#sets[@]} == 1)) || fail "not one set in the cache: ${sets[*]}"
set=${sets[0]}
cmp -s "$GAME/Maps/Cave.hmf" "$set/Maps/Cave.hmf" || fail "the map in the cache is not the host's"
cmp -s "$GAME/Models/PLeft/LALW_1/Model.bmp" "$set/Models/PLeft/LALW_1/Model.bmp" || fail "the left model's picture"
cmp -s "$GAME/Models/PRight/LALW_1/Model.mdl" "$set/Models/PRight/LALW_1/Model.mdl" || fail "the right model"
[[ $(listing "$work/joiner-game") == "$before" ]] || fail "the joiner's game folder changed"

# Again: the set comes from the cache, nothing is sent.
session second
grep -q "its files from the cache, $set" "$work/second-join.err" || fail "second: not from the cache: $(cat "$work/second-join.err")"
! grep -q "received [0-9]* files" "$work/second-join.err" || fail "second: the joiner received files again"
! grep -q "sent [0-9]* bytes of its files" "$work/second-host.err" || fail "second: the host sent files again"
sets=("$cache"/*)
((${#sets[@]} == 1)) || fail "second: not one set in the cache: ${sets[*]}"
[[ $(listing "$work/joiner-game") == "$before" ]] || fail "second: the joiner's game folder changed"

# A host with a map of 1 MB (a valid map and bytes after it, which the game
# lets be) that it leaves three passes after starting: the transfer is cut.
cp -r "$GAME" "$work/host-game"
cp "$GAME/Maps/Cave.hmf" "$work/host-game/Maps/Huge.hmf"
head -c 1000000 /dev/zero >>"$work/host-game/Maps/Huge.hmf"
sed 's/Cave/Huge/' "$work/host.txt" >"$work/huge.txt"
port=$(free_port)
(cd "$work/host-game" && "$SIM" --host "$port" --script "$work/huge.txt" --passes 8 --trace "$work/cut-host.jsonl" \
  2>"$work/cut-host.err") &
host=$!
# Its goodbye may not get through on a busy machine: the joiner's settings
# give a silent host 3 s, not 20.
printf '[online]\nresume_seconds = 3\n' >"$work/quick.ini"
(cd "$work/joiner-game" && "$SIM" --modern --settings "$work/quick.ini" --join "127.0.0.1:$port" \
  --script "$work/join.txt" --passes 220 --trace "$work/cut-join.jsonl" 2>"$work/cut-join.err")
status=$?
wait "$host"
((status == 5)) || fail "cut: the joiner's exit status is $status, not 5 ($(cat "$work/cut-join.err"))"
grep -q "Соединение потеряно" "$work/cut-join.err" || fail "cut: no message: $(cat "$work/cut-join.err")"
! grep -q "received [0-9]* files" "$work/cut-join.err" || fail "cut: the transfer was not cut"
[[ $(ls -A "$cache") == "$(basename "$set")" ]] || fail "cut: the cache holds more than the first set: $(ls -A "$cache")"
[[ $(listing "$work/joiner-game") == "$before" ]] || fail "cut: the joiner's game folder changed"
session third
grep -q "its files from the cache, $set" "$work/third-join.err" || fail "third: not from the cache"
echo passed
