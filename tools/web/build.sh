#!/usr/bin/env bash
# The game for the browser:  tools/web/build.sh BUILD_DIR
# BUILD_DIR is the native build (its generated game folder, embedded font and
# built-in pictures are reused; the three targets are built if missing). Writes BUILD_DIR/web/:
# index.html, page.js, storage.js (the home folder in the browser's storage),
# audio_output.js (the sound output), hoverkin.js,
# hoverkin.wasm and hoverkin.data (the game folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: tools/web/build.sh BUILD_DIR}" && pwd)"
export NODE_PATH=/usr/share/nodejs
jobs="${HOVERKIN_JOBS:-4}"

deps="$("$root/tools/web/deps.sh")"
[[ -f "$build/CMakeCache.txt" ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target hk-font hk-builtin game-content >/dev/null

wasm="$build/web-build"
# Configured on every run: the libraries' prefix changes with their versions.
emcmake cmake -S "$root" -B "$wasm" -DCMAKE_BUILD_TYPE=Release -DHOVERKIN_WEB_DEPS="$deps" \
  -DHOVERKIN_WEB_FONT="$build/generated/font_data.cpp" -DHOVERKIN_WEB_BUILTIN="$build/generated/builtin_files.cpp" \
  -DHOVERKIN_GAME_DIR="$build/game" \
  -DCMAKE_CXX_FLAGS="-fexceptions" -DCMAKE_C_FLAGS="-fexceptions" >/dev/null
cmake --build "$wasm" -j "$jobs" --target hoverkin-web

out="$build/web"
mkdir -p "$out"
cp "$wasm/src/hoverkin.js" "$wasm/src/hoverkin.wasm" "$out/"
# The game folder as the desktop game has it, without the build's stamp.
python3 /usr/share/emscripten/tools/file_packager.py "$out/hoverkin.data" --preload "$build/game@/game" \
  --exclude '*.content-stamp' --js-output="$out/hoverkin-data.js" >/dev/null 2> >(grep -v '^Remember to build' >&2)
cp "$root/tools/web/index.html" "$root/tools/web/page.js" "$root/tools/web/storage.js" "$root/tools/web/audio_output.js" \
  "$out/"
echo "$out/index.html"
