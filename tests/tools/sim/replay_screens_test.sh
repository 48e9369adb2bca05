#!/usr/bin/env bash
# The modern menu's replay browser and the viewer in the runner, through the
# trace's overlay: «Записи» lists a recorded match (map, who played, score,
# length) and damaged files with a marker, Delete asks before it removes,
# Return plays the replay in the viewer; `--replay FILE --modern` shows the
# viewer's bar on every pass, its end on the last, and plays the frames a
# plain replay plays.
#   replay_screens_test.sh HOVERKIN_SIM GAMEDIR
set -u
SIM=$1
cd "$2" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
# pass N's overlay, one text a line
overlay() { python3 -c '
import json, sys
for line in open(sys.argv[1]):
    j = json.loads(line)
    if j["pass"] == int(sys.argv[2]):
        print("\n".join(j["overlay"]))' "$1" "$2"; }
field() { python3 -c '
import json, sys
for line in open(sys.argv[1]):
    j = json.loads(line)
    if j["pass"] == int(sys.argv[2]):
        print(j[sys.argv[3]])' "$1" "$2" "$3"; }

export XDG_DATA_HOME=$work/data
folder=$XDG_DATA_HOME/hoverkin/replays
mkdir -p "$folder"
printf '0 start-match\n' >"$work/start.txt"
"$SIM" --script "$work/start.txt" --passes 200 --computer 1:hard --computer 2:easy \
  --record "$folder/2027-01-04_18-00-00_FuelFight.hkr" --trace /dev/null || fail "recording: exit $?"
# Newer than the match: a damaged file, a link out of the folder and a pipe
# nobody writes to (a reader that waited would hang the run).
head -c 300 /dev/urandom >"$folder/2027-01-04_19-00-00_Junk.hkr"
ln -s /etc/hostname "$folder/2027-01-04_20-00-00_Link.hkr"
mkfifo "$folder/2027-01-04_21-00-00_Pipe.hkr"

# Up from the game button to «Записи», Return: the list. Down three times to
# the match; Delete asks, Escape keeps it; Up to the junk, Delete, Return
# removes it; Down to the match, Return plays it.
cat >"$work/browse.txt" <<'SCRIPT'
1 key UP
2 key RETURN
4 key DOWN
5 key DOWN
6 key DOWN
7 key DELETE
9 key ESCAPE
11 key UP
12 key DELETE
14 key RETURN
16 key DOWN
17 key RETURN
SCRIPT
timeout 60 "$SIM" --modern --script "$work/browse.txt" --passes 24 --trace "$work/browse.jsonl" ||
  fail "browsing: exit $?"
list=$(overlay "$work/browse.jsonl" 3)
for text in Записи FuelFight "компьютер (сильный)" "компьютер (лёгкий)" "0 : 0" "0:06" "× файл повреждён" \
  "Enter: смотреть   Delete: удалить   Esc: назад"; do
  grep -qxF -- "$text" <<<"$list" || fail "the list lacks \"$text\": $list"
done
[ "$(grep -cxF "× файл повреждён" <<<"$list")" -eq 3 ] || fail "not three damaged entries: $list"
# Newest first: the pipe, the link, the junk, then the match.
[ "$(grep -x '04.01.2027 ..:00' <<<"$list" | cut -c12-13 | tr '\n' ' ')" = "21 20 19 18 " ] ||
  fail "not newest first: $list"
overlay "$work/browse.jsonl" 8 | grep -qxF "Удалить запись?" || fail "Delete did not ask"
overlay "$work/browse.jsonl" 10 | grep -qxF "Удалить запись?" && fail "Escape did not take the question away"
[ -e "$folder/2027-01-04_18-00-00_FuelFight.hkr" ] || fail "Escape removed the replay"
[ -e "$folder/2027-01-04_19-00-00_Junk.hkr" ] && fail "Return did not remove the junk"
[ -e /etc/hostname ] || fail "the link's target went"
[ "$(field "$work/browse.jsonl" 16 in_game)" = False ] || fail "a match before Return"
[ "$(field "$work/browse.jsonl" 20 in_game)" = True ] || fail "Return did not play the replay"
bar=$(overlay "$work/browse.jsonl" 20)
grep -qxF "ЗАПИСЬ" <<<"$bar" && grep -qxF "1×" <<<"$bar" && grep -qx "0:0. / 0:06" <<<"$bar" ||
  fail "no viewer's bar: $bar"

# The viewer in the runner: one pass a frame, as a plain replay.
replay=$folder/2027-01-04_18-00-00_FuelFight.hkr
"$SIM" --replay "$replay" >"$work/plain.jsonl" || fail "--replay: exit $?"
"$SIM" --replay "$replay" --modern >"$work/modern.jsonl" || fail "--replay --modern: exit $?"
frames=$(wc -l <"$work/plain.jsonl")
[ "$frames" -gt 100 ] && [ "$(wc -l <"$work/modern.jsonl")" -eq "$frames" ] || fail "not one pass a frame"
hashes() { python3 -c '
import json, sys
print(" ".join(json.loads(l)["state_hash"] for l in open(sys.argv[1])))' "$1"; }
[ "$(hashes "$work/plain.jsonl")" = "$(hashes "$work/modern.jsonl")" ] || fail "--modern played other frames"
grep -q '"overlay"' "$work/plain.jsonl" && fail "the plain replay's trace has an overlay"
first=$(overlay "$work/modern.jsonl" 0)
[ "$(head -4 <<<"$first" | tr '\n' '|')" = "ЗАПИСЬ|1×|0:00 / 0:06|Пробел: пауза   ← →: 10 с   ↑ ↓: скорость   Esc: в меню|" ] ||
  fail "the bar at the first frame: $first"
last=$(overlay "$work/modern.jsonl" $((frames - 1)))
grep -qxF "0:06 / 0:06" <<<"$last" || fail "the bar at the end: $last"
[ "$(tail -4 <<<"$last" | tr '\n' '|')" = "Конец записи|Ещё раз|В меню|← →: выбрать   Enter: нажать|" ] ||
  fail "the end at the last frame: $last"
overlay "$work/modern.jsonl" $((frames - 2)) | grep -qxF "Конец записи" && fail "the end before the last frame"
# In English when --settings chooses it, the same frames.
printf '[game]\nlanguage = en\n' >"$work/en.ini"
cp "$work/en.ini" "$work/en.before"
"$SIM" --replay "$replay" --modern --settings "$work/en.ini" >"$work/english.jsonl" || fail "--settings: exit $?"
[ "$(hashes "$work/plain.jsonl")" = "$(hashes "$work/english.jsonl")" ] || fail "English played other frames"
[ "$(overlay "$work/english.jsonl" 0 | head -4 | tr '\n' '|')" = "REPLAY|1×|0:00 / 0:06|Space: pause   ← →: 10 s   ↑ ↓: speed   Esc: to the menu|" ] ||
  fail "the English bar: $(overlay "$work/english.jsonl" 0)"
[ "$(overlay "$work/english.jsonl" $((frames - 1)) | tail -4 | tr '\n' '|')" = "End of the replay|Once more|To the menu|← →: choose   Enter: press|" ] ||
  fail "the English end: $(overlay "$work/english.jsonl" $((frames - 1)))"
cmp -s "$work/en.ini" "$work/en.before" || fail "the replay's run wrote its --settings"
echo "replay browser and viewer: ok ($frames frames)"
