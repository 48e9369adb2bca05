#!/bin/sh
# Screenshots of the generated game, rendered headless by hoverkin-sim: the
# menu (at rest and with the game button lit) and, on every shipped map, the
# choppers settled on their pads and a fight in full swing.
#
# usage: tools/screenshots.sh [BUILD_DIR] [OUT_DIR]
#   BUILD_DIR  a build with the game folder generated (default: build)
#   OUT_DIR    where the PNG files go (default: BUILD_DIR/screenshots)
set -eu

build=$(realpath "${1:-build}")
mkdir -p "${2:-$build/screenshots}"
out=$(realpath "${2:-$build/screenshots}")
sim=$build/tools/sim/hoverkin-sim
game=$build/game
[ -x "$sim" ] || { echo "no $sim: build the hoverkin-sim target first" >&2; exit 1; }
[ -d "$game/Maps" ] || { echo "no game folder in $game: build the game-content target first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The menu: the pointer where every menu entry puts it, then moved onto the
# game button (mouse motion counts twice).
cat >"$scratch/menu.txt" <<'EOF'
12 mouse 107 72
EOF
(cd "$game" && "$sim" --script "$scratch/menu.txt" --passes 16 --trace /dev/null \
  --shot 6="$out/menu.png" --shot 15="$out/menu-game-lit.png")
echo "$out/menu.png"
echo "$out/menu-game-lit.png"

# A match: the map chosen with the map button, started, left alone until
# both choppers sit on their pads (pass 39), then both players climb, close
# in, hold the gun and tap rockets and bombs.
for map in "$game"/Maps/*.hmf; do
  name=$(basename "$map" .hmf)
  cat >"$scratch/$name.txt" <<EOF
0 dialog Maps/$name.hmf
0 mouse 88 97
0 button down
1 button up
2 start-match
40 down W UP Y NUMPAD7
52 down D LEFT
54 up W UP
60 up D LEFT
64 down W UP
70 down U NUMPAD8 I NUMPAD9
72 up W UP
74 up U NUMPAD8 I NUMPAD9
76 down U NUMPAD8
78 up U NUMPAD8
EOF
  (cd "$game" && "$sim" --script "$scratch/$name.txt" --passes 82 --trace /dev/null \
    --shot 39="$out/$name-start.png" --shot 81="$out/$name-fight.png")
  echo "$out/$name-start.png"
  echo "$out/$name-fight.png"
done
