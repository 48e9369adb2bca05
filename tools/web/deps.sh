#!/usr/bin/env bash
# The libraries the browser build links, compiled to WebAssembly from
# Debian's own source packages (the same versions the desktop game links):
# libjpeg-turbo, libmpg123, ENet (with no socket layer: the page gives it
# its own, src/net/page_sockets.cpp), and the few SDL2 files the runtime layer uses for
# decoding bitmaps and converting sound, so pictures decode to the same pixels
# as on the desktop. emscripten's ports download at build time; this does not.
#
#   tools/web/deps.sh [CACHE_DIR]     prints the prefix holding include/ and lib/
#
# It fetches the sources with apt-get source: on a machine whose apt has no
# deb-src lines, it adds them first (with sudo when not root), which changes
# the machine's apt sources, and says so.
#
# The prefix is keyed by the three versions, emcc's, and what this script and
# the SDL file list say (not where the checkout lies), so a second run, from
# any checkout, only checks that it is complete.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${1:-${HOVERKIN_WEB_DEPS:-$HOME/.cache/hoverkin-web-deps}}"
export NODE_PATH=/usr/share/nodejs
jobs="${HOVERKIN_JOBS:-4}"

# Source packages come from the same archive as the binary ones. When apt
# has no source lines yet, this changes the machine's apt sources: it adds
# deb-src to the deb lines (the README's browser section says so), and says
# on standard error which file it changed and how to undo it.
ensure_deb_src() {
  if apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:'; then return; fi
  local sudo=""
  if [[ "$(id -u)" -ne 0 ]]; then sudo="sudo"; fi
  local list=/etc/apt/sources.list.d/debian.sources
  if [[ -f "$list" ]] && grep -q '^Types: deb$' "$list"; then
    echo "deps.sh: changing the machine's apt sources: adding deb-src to the 'Types: deb' lines of $list" \
      "(undo: sed -i 's/^Types: deb deb-src$/Types: deb/' $list)" >&2
    $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$list"
  elif [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
    local added=/etc/apt/sources.list.d/hoverkin-src.list
    echo "deps.sh: changing the machine's apt sources: writing $added, a deb-src line for each deb line" \
      "of /etc/apt/sources.list (undo: rm $added)" >&2
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee "$added" >/dev/null
  else
    echo "deps.sh: no deb line to derive a deb-src line from" >&2
    exit 1
  fi
  $sudo apt-get update -qq
}

src_version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -1; }

ensure_deb_src
v_jpeg="$(src_version libjpeg-turbo)"
v_mpg="$(src_version mpg123)"
v_sdl="$(src_version libsdl2)"
v_enet="$(src_version enet)"
# sed reads the whole answer: a reader that stops early breaks emcc's pipe.
v_emcc="$(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')"
key="emcc${v_emcc}-jpeg${v_jpeg}-mpg123${v_mpg}-sdl${v_sdl}-enet${v_enet}-$(cat "$here/deps.sh" "$here/sdl_subset.txt" | sha1sum | cut -c1-8)"
key="${key//:/_}"
final="$cache/$key"
if [[ -f "$final/.complete" ]]; then
  echo "$final"
  exit 0
fi
# Built aside and moved in place whole, so an interrupted run leaves nothing
# that looks finished.
prefix="$final.partial"
rm -rf "$prefix"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix/include" "$prefix/lib"
cd "$work"
# mpg123's signature file is missing from the archive: fetch without checks,
# unpack by hand.
apt-get source --download-only -qq "libjpeg-turbo=$v_jpeg" "mpg123=$v_mpg" "libsdl2=$v_sdl" "enet=$v_enet" >&2 || true
# Each upstream tarball with Debian's patches on top, as Debian builds it.
for name in libjpeg-turbo mpg123 libsdl2 enet; do
  orig="$(ls ${name}_*.orig.tar.* | head -1)"
  debian="$(ls ${name}_*.debian.tar.* | head -1)"
  [[ -f "$orig" && -f "$debian" ]] || { echo "deps.sh: the source of $name did not download" >&2; exit 1; }
  mkdir "$name.src"
  tar xf "$orig" -C "$name.src" --strip-components=1
  tar xf "$debian" -C "$name.src"
  if [[ -f "$name.src/debian/patches/series" ]]; then
    while read -r patch _; do
      [[ -z "$patch" || "$patch" == \#* ]] && continue
      patch -d "$name.src" -p1 -s < "$name.src/debian/patches/$patch" >&2
    done < "$name.src/debian/patches/series"
  fi
done

# libjpeg-turbo: no SIMD in wasm; node runs the configure checks.
(
  cd libjpeg-turbo.src
  emcmake cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSIZE_T=4 -DUNSIGNED_LONG=4 >/dev/null
  cmake --build build -j "$jobs" --target jpeg-static >/dev/null
  cp build/libjpeg.a "$prefix/lib/"
  cp jpeglib.h jmorecfg.h jerror.h build/jconfig.h "$prefix/include/"
) >&2

# libmpg123: the generic floating-point decoder, no modules, no output.
# configure runs its test programs under node, which must not try fetch.
(
  cd mpg123.src
  NODE_OPTIONS=--no-experimental-fetch emconfigure ./configure --with-cpu=generic_fpu --enable-static \
    --disable-shared --enable-modules=no --enable-network=no --with-audio=dummy >/dev/null
  make -j "$jobs" src/libmpg123/libmpg123.la >/dev/null
  cp src/libmpg123/.libs/libmpg123.a "$prefix/lib/"
  cp src/libmpg123/mpg123.h src/libmpg123/fmt123.h "$prefix/include/"
) >&2

# SDL2: only what the runtime layer calls (bitmap loading, surface
# conversion, sound conversion and streams), with no video or audio driver.
(
  cd libsdl2.src
  mkdir -p "$prefix/include/SDL2"
  cp include/*.h "$prefix/include/SDL2/"
  # A few compiler runs of many files each: emcc's start-up costs more than
  # most of these files take to compile.
  mapfile -t files < <(grep -v -e '^#' -e '^$' "$here/sdl_subset.txt")
  mkdir -p obj
  pids=()
  for ((part = 0; part < jobs; part++)); do
    chunk=()
    for ((i = part; i < ${#files[@]}; i += jobs)); do chunk+=("$PWD/${files[i]}"); done
    ((${#chunk[@]})) || continue
    (mkdir -p "obj/$part" && cd "obj/$part" && emcc -O2 -I../../include -I../../src -c "${chunk[@]}") &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  objs=(obj/*/*.o)
  emar rcs "$prefix/lib/libSDL2subset.a" "${objs[@]}"
) >&2
# ENet: its protocol files as they are; unix.c, its BSD sockets, stays out
# (the browser has no UDP), and the game's page links a socket layer of its
# own in its place.
(
  cd enet.src
  mkdir -p "$prefix/include/enet" obj-enet
  cp include/enet/*.h "$prefix/include/enet/"
  (cd obj-enet && emcc -O2 -DHAS_SOCKLEN_T=1 -I../include -c ../callbacks.c ../compress.c ../host.c ../list.c \
    ../packet.c ../peer.c ../protocol.c)
  emar rcs "$prefix/lib/libenet.a" obj-enet/*.o
) >&2
echo "jpeg $v_jpeg, mpg123 $v_mpg, SDL2 $v_sdl (subset), ENet $v_enet (no sockets), emcc $v_emcc" > "$prefix/VERSIONS"
touch "$prefix/.complete"
rm -rf "$final"
mv "$prefix" "$final"
echo "$final"
