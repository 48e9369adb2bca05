#!/usr/bin/env bash
# The game on a data folder holding only the files the classic game reads
# (copied from the generated folder by the classic list below, so none of
# ours): with --modern the runner starts to the menu, Return starts a match
# and the match plays, with the pictures of ours built into the game; the
# classic runner plays it as before. On the same folder: a map name that
# does not exist keeps the map chosen before with --modern and empties it
# without; with no Maps folder, --modern says so at start-up and the classic
# game says nothing until a match starts.
#   classic_folder_test.sh HOVERKIN_SIM GAMEDIR
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$(realpath "$1")
GAME=$(cd "$2" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the classic game reads: maps, models, backgrounds, block pictures, the
# HUD and projectile pictures, the menu's pictures and logo, the sounds and
# the music (matched in the current folder).
copy_classic() {
  local classic=(
  Maps/*.hmf
  Models/PLeft/*/Model.mdl Models/PLeft/*/Model.bmp Models/PRight/*/Model.mdl Models/PRight/*/Model.bmp
  Data/Bkg/*.jpg Data/Texture/*/*.bmp
  Data/{Lives1,Lives2,Fuel1,Fuel2,Rokets1,Rokets2,Armor1,Armor2,Bombs1,Bombs2,Cheats}.bmp
  Data/{Rocket,Rocket2,Bomb,Bullet}.bmp
  Data/Hud/{Name,Game,Map,Exit,Banner,Cursor}.bmp Data/Brenhold.jpg
  Sound/{expl,gun,missle,Chopter,button}.wav
  Music/Songs.num Music/track*.mp3
  )
  cp --parents "${classic[@]}" "$1"
}
mkdir "$work/classic"
(cd "$GAME" && copy_classic "$work/classic/") || fail "the generated folder lacks a classic file"
[ "$(cd "$GAME" && find . -type f ! -name .content-stamp | wc -l)" -gt "$(cd "$work/classic" && find . -type f | wc -l)" ] ||
  fail "the generated folder has no files of ours to leave out"
cp -r "$work/classic" "$work/no-maps"
rm -r "$work/no-maps/Maps"

# Pass p is line p + 2 of a trace; line 1 is the start-up.
line() { sed -n "$(($2 + 2))p" "$1"; }
has() { line "$1" "$2" | grep -qF -- "$3"; }

printf '2 key RETURN\n' >"$work/return.txt"
printf '1 start-match\n' >"$work/start.txt"
printf '20 down W D\n' >"$work/fly.txt"
# The map button (the pointer starts at 85,146) with a name not in Maps/.
printf '0 dialog Maps/nosuch.hmf\n0 mouse 88 97\n0 button down\n1 button up\n' >"$work/nosuch.txt"

# name | folder | options | script | passes | pass | what that pass's line holds (fixed strings, ';' between)
cases='
modern-return|classic|--modern|return|60|5|"in_game":true;"frame_drawn":true
modern-plays|classic|--modern|return,fly|60|59|"in_game":true;"frame_drawn":true;"errors":[]
modern-starts|classic|--modern|return|60|0|"in_menu":true;"frame_drawn":true;"errors":[]
classic-plays|classic||start,fly|60|59|"in_game":true;"frame_drawn":true;"errors":[]
modern-nosuch|classic|--modern|nosuch|4|0|"map":"FuelFight";nosuch.hmf
classic-nosuch|classic||nosuch|4|0|"map":"";"errors":[]
modern-no-maps|no-maps|--modern|return|4|-1|"in_menu":true;FuelFight.hmf
classic-no-maps|no-maps||start|4|-1|"in_menu":true;"errors":[]
'
while IFS='|' read -r name folder options scripts passes pass wanted; do
  [ -n "$name" ] || continue
  script="$work/$name.txt"
  : >"$script"
  for s in ${scripts//,/ }; do cat "$work/$s.txt" >>"$script"; done
  # shellcheck disable=SC2086
  (cd "$work/$folder" && "$SIM" $options --script "$script" --passes "$passes" >"$work/$name.jsonl" 2>"$work/$name.err") ||
    fail "$name: exit $? ($(cat "$work/$name.err"))"
  IFS=';' read -ra checks <<<"$wanted"
  for check in "${checks[@]}"; do
    has "$work/$name.jsonl" "$pass" "$check" || fail "$name: pass $pass lacks $check: $(line "$work/$name.jsonl" "$pass" | cut -c1-400)"
  done
done <<<"$cases"

# The match moves: player 1's chopper is elsewhere after flying.
[ "$(field "$(line "$work/modern-plays.jsonl" 19)" x)" != "$(field "$(line "$work/modern-plays.jsonl" 59)" x)" ] ||
  fail "modern-plays: the chopper did not move"
# Without --modern the classic runner's trace on the classic folder is the
# one it writes on the generated folder.
(cd "$GAME" && "$SIM" --script "$work/classic-plays.txt" --passes 60 >"$work/full.jsonl") || fail "classic on the full folder"
cmp -s "$work/full.jsonl" "$work/classic-plays.jsonl" || fail "the classic runner plays the classic folder otherwise"
echo passed
