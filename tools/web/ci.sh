#!/usr/bin/env bash
# CI's browser phase.
#   tools/web/ci.sh install      installs what only the browser build and its
#                                test need: emscripten, ImageMagick (the icons), Chromium
#   tools/web/ci.sh BUILD_DIR    builds the page from BUILD_DIR and tests it
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: tools/web/ci.sh install | BUILD_DIR}"

web_packages=(emscripten chromium imagemagick)
missing=()
for p in "${web_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  if [[ "$(id -u)" -ne 0 ]]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
[[ "$build" == install ]] && exit 0

# CI has the machine to itself.
export HOVERKIN_JOBS="${HOVERKIN_JOBS:-$(nproc)}"
start=$(date +%s)
"$here/build.sh" "$build"
echo "== browser build: $(( $(date +%s) - start )) s"
"$here/../../tests/web/run.sh" "$build"
echo "== browser test: $(( $(date +%s) - start )) s"
# Rooms from the page against the runner, through the server that serves it.
"$here/../../tests/web/run.sh" "$build" "$here/../../tests/web/online_test.js"
echo "== browser rooms test: $(( $(date +%s) - start )) s"
