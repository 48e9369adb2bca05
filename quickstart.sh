#!/usr/bin/env bash
# quickstart.sh play | test | install
#   play: installs what is missing, builds, and starts the game in its data folder.
#   test: installs what is missing, builds, and runs the whole test suite.
#   install: installs what test needs, and nothing more (CI installs
#            everything before it starts work in the background).
set -euo pipefail
cd "$(dirname "$0")"

mode="${1:-}"
if [[ "$mode" != play && "$mode" != test && "$mode" != install ]]; then
  echo "usage: $0 play|test|install" >&2
  exit 2
fi

packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libsdl2-ttf-dev libjpeg-dev libmpg123-dev libmp3lame-dev libenet-dev libwebsockets-dev
          libpng-dev fonts-dejavu-core libgtest-dev libbenchmark-dev)
if [[ "$mode" != play ]]; then
  packages+=(xvfb xdotool x11-utils imagemagick)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  if [[ "$(id -u)" -ne 0 ]]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

[[ "$mode" == install ]] && exit 0

jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

if [[ "$mode" == play ]]; then
  cd build/game
  exec ../src/hoverkin
fi
# Two more tests than cores: the window and online tests mostly wait on the
# clock, and the cores stay busy meanwhile.
ctest --test-dir build --output-on-failure -j "$((jobs + 2))"
