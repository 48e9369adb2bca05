#!/usr/bin/env bash
# The installed game: cmake --install into a fresh prefix puts the binary,
# the data, the launcher, the menu entry and the icon in place, and the
# launcher starts the game in its data folder, which finds its data and plays
# a match (the start of the window test; the build's binary gets all of it).
#   install_e2e.sh BUILD_DIR OUTDIR
set -u
BUILD=$1
OUT=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$BUILD" --prefix "$prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }
for f in bin/hoverkin libexec/hoverkin/hoverkin share/applications/hoverkin.desktop \
         share/icons/hicolor/scalable/apps/hoverkin.svg share/hoverkin/game/Maps/FuelFight.hmf \
         share/hoverkin/game/Sound/Chopter.wav share/hoverkin/game/Music/Songs.num; do
  [ -e "$prefix/$f" ] || { echo "FAILED: $f is not installed"; exit 1; }
done
[ -x "$prefix/bin/hoverkin" ] || { echo "FAILED: the launcher is not executable"; exit 1; }
grep -q '^Exec=hoverkin$' "$prefix/share/applications/hoverkin.desktop" || { echo "FAILED: menu entry"; exit 1; }
WINDOW_E2E_START_ONLY=1 exec "$(dirname "$0")/window_e2e.sh" "$prefix/bin/hoverkin" "$prefix/share/hoverkin/game" "$OUT"
