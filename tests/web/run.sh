#!/usr/bin/env bash
# The browser build in headless Chromium:  tests/web/run.sh BUILD_DIR
# Serves BUILD_DIR/web (tools/web/build.sh) with hoverkin-server on a free local port and runs
# web_test.js against it, with the native runner of BUILD_DIR to compare.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: tests/web/run.sh BUILD_DIR [SCRIPT.js]}" && pwd)"
script="$(realpath "${2:-$here/web_test.js}")"
[[ -f "$build/web/index.html" ]] || { echo "run.sh: no $build/web/index.html (tools/web/build.sh first)" >&2; exit 1; }

# puppeteer-core only, pinned; it drives the system's Chromium.
modules="${HOVERKIN_WEB_TEST_MODULES:-$HOME/.cache/hoverkin-web-test}"
if [[ ! -d "$modules/node_modules/puppeteer-core" ]]; then
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --silent puppeteer-core@26.2.0 >&2
fi

scratch="$(mktemp -d)"
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# Served as players get it: by the game's own server (compressed files where
# the browser takes them). Port 0: the system picks a free one, and the
# server says which.
"$build/src/server/hoverkin-server" --bind 127.0.0.1 --port 0 --web "$build/web" >"$scratch/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.*listening on UDP port \([0-9][0-9]*\).*/\1/p' "$scratch/server.log" | head -1)"
  [[ -n "$port" ]] && break
  sleep 0.05
done
[[ -n "$port" ]] || { echo "run.sh: the web server did not start" >&2; cat "$scratch/server.log" >&2; exit 1; }

NODE_PATH="$modules/node_modules" HK_URL="http://127.0.0.1:$port/index.html" HK_SIM="$build/tools/sim/hoverkin-sim" \
  HK_GAME="$build/game" HK_BUILD="$build" HK_SCRATCH="$scratch" node "$script"
