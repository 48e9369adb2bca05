#!/bin/sh
# The build step that makes the game folder: a build with nothing changed
# leaves every file (and the stamp) as it was, the generator gives the same
# bytes on every run, and the folder holds exactly what this source makes.
#
# usage: build_determinism_test.sh BUILD_DIR GAME_DIR HOVERKIN_CONTENT HOVERKIN_MAP MAP_TEXT_DIR
set -eu

if [ $# -ne 5 ]; then
  echo "usage: $0 BUILD_DIR GAME_DIR HOVERKIN_CONTENT HOVERKIN_MAP MAP_TEXT_DIR" >&2
  exit 2
fi
build=$1 game=$2 generator=$3 maptool=$4 maptexts=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every file below the game folder with its modification time and size.
snapshot() { (cd "$game" && find . -type f -printf '%p %T@ %s\n' | LC_ALL=C sort); }

# One build brings the folder up to date (usually there is nothing to do).
cmake --build "$build" --target game-content >"$scratch/build1.log" 2>&1 ||
  { cat "$scratch/build1.log" >&2; fail "building game-content"; }
[ -f "$game/.content-stamp" ] || fail "no $game/.content-stamp after the build"
[ "$game/.content-stamp" -nt "$generator" ] || fail "the stamp is older than the generator"
snapshot >"$scratch/before"

# A second one with nothing changed must not run the generator or the map tool.
cmake --build "$build" --target game-content >"$scratch/build2.log" 2>&1 ||
  { cat "$scratch/build2.log" >&2; fail "building game-content again"; }
snapshot >"$scratch/after"
if ! cmp -s "$scratch/before" "$scratch/after"; then
  diff "$scratch/before" "$scratch/after" >&2 || true
  fail "a build with nothing changed touched the game folder"
fi
if grep -E "Generating the game's|Encoding map" "$scratch/build2.log" >&2; then
  fail "a build with nothing changed ran a content step"
fi

# The same source twice gives the same bytes (both runs at once: the music
# takes a while).
"$generator" "$scratch/one" >"$scratch/one.log" 2>&1 &
one=$!
"$generator" "$scratch/two" >"$scratch/two.log" 2>&1 &
two=$!
wait $one || { cat "$scratch/one.log" >&2; fail "first generator run"; }
wait $two || { cat "$scratch/two.log" >&2; fail "second generator run"; }
[ -n "$(find "$scratch/one" -type f | head -n 1)" ] || fail "the generator wrote nothing"
diff -r "$scratch/one" "$scratch/two" >&2 || fail "two runs of the generator differ"

# The build's folder is what this source makes: the generator's files ...
diff -r -x Maps -x .content-stamp "$scratch/one" "$game" >&2 ||
  fail "the game folder differs from a fresh run of the generator"

# ... and the maps, encoded again from their texts, one map per text.
mkdir "$scratch/maps"
for text in "$maptexts"/*.txt; do
  name=$(basename "$text" .txt)
  "$maptool" encode "$text" -o "$scratch/maps/$name.hmf" || fail "encoding $text"
done
diff -r "$scratch/maps" "$game/Maps" >&2 || fail "the game folder's maps differ from their texts"

echo "game folder: $(wc -l <"$scratch/after") files, unchanged by a second build and identical to a fresh generation"
