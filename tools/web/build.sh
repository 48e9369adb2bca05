#!/usr/bin/env bash
# The game for the browser:  tools/web/build.sh BUILD_DIR
# BUILD_DIR is the native build (its generated game folder, embedded font and
# built-in pictures are reused, and its runner draws the link preview; those
# targets are built if missing). Writes BUILD_DIR/web/, a folder any static
# host can serve:
#   index.html, page.js, storage.js (the home folder in the browser's
#   storage), audio_output.js (the sound output), hoverkin.js, hoverkin.wasm,
#   hoverkin-menu.pack and hoverkin-music.pack (the game folder: pack.py),
#   sw.js (the offline copy), manifest.json, icon-192.png, icon-512.png and
#   preview.png (installing, link previews);
#   and beside each text, code and pack file its gzip copy NAME.gz, which
#   hoverkin-server --web sends to a browser that takes gzip.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: tools/web/build.sh BUILD_DIR}" && pwd)"
export NODE_PATH=/usr/share/nodejs
jobs="${HOVERKIN_JOBS:-4}"

deps="$("$root/tools/web/deps.sh")"
[[ -f "$build/CMakeCache.txt" ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target hk-font hk-builtin game-content hoverkin-sim >/dev/null

wasm="$build/web-build"
# Configured on every run: the libraries' prefix changes with their versions.
emcmake cmake -S "$root" -B "$wasm" -DCMAKE_BUILD_TYPE=Release -DHOVERKIN_WEB_DEPS="$deps" \
  -DHOVERKIN_WEB_FONT="$build/generated/font_data.cpp" -DHOVERKIN_WEB_BUILTIN="$build/generated/builtin_files.cpp" \
  -DHOVERKIN_GAME_DIR="$build/game" \
  -DCMAKE_CXX_FLAGS="-fexceptions" -DCMAKE_C_FLAGS="-fexceptions" >/dev/null
cmake --build "$wasm" -j "$jobs" --target hoverkin-web

out="$build/web"
# Whole each time: nothing of an older build is left to be served.
rm -rf "$out"
mkdir -p "$out"
cp "$wasm/src/hoverkin.js" "$wasm/src/hoverkin.wasm" "$out/"
python3 "$root/tools/web/pack.py" "$build/game" "$out"
cp "$root/tools/web/index.html" "$root/tools/web/page.js" "$root/tools/web/storage.js" "$root/tools/web/audio_output.js" \
  "$root/tools/web/sw.js" "$root/tools/web/manifest.json" "$out/"

# The icons: player 1's chopper from the game's own picture, on the menu's
# navy, scaled by whole numbers. The link preview: a match as the runner
# draws it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
model="$build/game/Models/PLeft/LALW_1/Model.bmp"
for size in 192 512; do
  convert "$model" -crop 30x22+0+0 +repage -fill '#10183a' -opaque white -background '#10183a' -gravity center \
    -extent 32x32 -scale "$((size / 32 * 100))%" -extent "${size}x${size}" "$out/icon-$size.png"
done
printf '%s\n' '0 key RETURN' '8 down W UP' '30 up W UP' '30 down D Y LEFT NUMPAD7' > "$scratch/preview.txt"
(cd "$build/game" && "$build/tools/sim/hoverkin-sim" --modern --seed 3 --passes 48 --script "$scratch/preview.txt" \
  --trace /dev/null --shot "47=$scratch/preview.png")
convert "$scratch/preview.png" -strip "$out/preview.png"

# The build's version: what the offline copy is named by, and the files'
# addresses carry, so a new build replaces the copy on the next visit.
version="$(cd "$out" && cat hoverkin.js hoverkin.wasm hoverkin-menu.pack hoverkin-music.pack index.html page.js storage.js \
  audio_output.js manifest.json sw.js icon-192.png icon-512.png preview.png | sha1sum | cut -c1-12)"
sed -i "s/@VERSION@/$version/g" "$out/index.html" "$out/sw.js"
for f in index.html page.js storage.js audio_output.js sw.js manifest.json hoverkin.js hoverkin.wasm; do
  gzip -9 -n -k -f "$out/$f"
done
echo "$out/index.html"
