#!/usr/bin/env bash
# Online runners that do not end well: a joiner killed before the match, a
# host killed during it, and two peers whose states part (the script's
# `desync`). The survivor of a kill ends with status 5 within the silence
# limit, its trace's last line whole and its replay of the confirmed frames
# verifying (the settings give a silent peer 3 s instead of 20); the parted
# peers both end with status 6, report the frame and both hashes, and keep
# replays of the frames they agreed on, which verify.
#   online_faults_test.sh HOVERKIN_SIM GAMEDIR
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$1
cd "$2" || exit 1
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
# Free UDP ports, one a line (one Python start: it is slow on a busy machine).
free_ports() { python3 -c 'import socket
s=[socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(int(__import__("sys").argv[1]))]
for x in s: x.bind(("127.0.0.1", 0))
print("\n".join(str(x.getsockname()[1]) for x in s))' "$1"; }
ms() { echo $(($(date +%s%N) / 1000000)); }
# Waits (up to 20 s) until the trace's last whole line has FIELD >= VALUE
# (and, given, in_game true).
wait_for() {  # trace field value [in_game]
  local line
  for _ in $(seq 200); do
    line=$(tail -1 "$1" 2>/dev/null)
    if [[ $line == *'}' ]] && (($(field "$line" "$2") >= $3)) && [[ -z ${4:-} || $(field "$line" in_game) == true ]]; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# The trace's last line is a whole line of a pass, with the net field.
last_line_whole() { [[ $(tail -c 1 "$1" | od -An -c) == *'\n'* ]] && tail -1 "$1" | grep -q '^{"pass":[0-9]*,.*"net":{"rtt_ms":[0-9]*,.*}$'; }

read -r -d '' port1 port2 port3 < <(free_ports 3)

host_opening >"$work/fly.txt"
printf '[online]\nresume_seconds = 3\n' >"$work/settings.ini"
quick=(--modern --settings "$work/settings.ini")

# 1. The joiner comes, then dies before any match: the host gives up after
# three seconds of silence.
port=$port1
"$SIM" "${quick[@]}" --host "$port" --passes 2000 --trace "$work/a-host.jsonl" 2>"$work/a-host.err" &
host=$!
pids+=("$host")
"$SIM" --join "127.0.0.1:$port" --passes 2000 --trace "$work/a-join.jsonl" 2>/dev/null &
joiner=$!
disown "$joiner"  # to be killed: no note from the shell when it dies
pids+=("$joiner")
wait_for "$work/a-host.jsonl" pass 10 || fail "before the match: the host never played with the joiner"
kill -9 "$joiner"
killed=$(ms)
wait "$host"
status=$?
took=$(($(ms) - killed))
((status == 5)) || fail "before the match: the host ends with $status, not 5"
# Three seconds of silence, then the end: well short of the default 20 s,
# with room for a busy machine under the sanitizers (5.4 s seen there).
((took <= 10000)) || fail "before the match: the host took $took ms"
grep -q "Соединение потеряно" "$work/a-host.err" || fail "before the match: no message ($(cat "$work/a-host.err"))"
last_line_whole "$work/a-host.jsonl" || fail "before the match: the host's last line"

# 2. The host dies during the match: the joiner ends with status 5 and keeps
# the frames confirmed so far.
port=$port2
"$SIM" --host "$port" --script "$work/fly.txt" --passes 2000 --trace "$work/b-host.jsonl" 2>/dev/null &
host=$!
disown "$host"
pids+=("$host")
"$SIM" "${quick[@]}" --join "127.0.0.1:$port" --script "$work/fly.txt" --passes 2000 --trace "$work/b-join.jsonl" \
  --record "$work/b-join.hkr" 2>"$work/b-join.err" &
joiner=$!
pids+=("$joiner")
wait_for "$work/b-join.jsonl" confirmed_frame 60 in_game ||
  fail "in the match: the match did not run"
kill -9 "$host"
killed=$(ms)
wait "$joiner"
status=$?
took=$(($(ms) - killed))
((status == 5)) || fail "in the match: the joiner ends with $status, not 5"
((took <= 10000)) || fail "in the match: the joiner took $took ms"
grep -q "Соединение потеряно" "$work/b-join.err" || fail "in the match: no message ($(cat "$work/b-join.err"))"
last_line_whole "$work/b-join.jsonl" || fail "in the match: the joiner's last line"
last=$(tail -1 "$work/b-join.jsonl")
[[ $(field "$last" in_game) == false ]] || fail "in the match: the match is still on"
"$SIM" --replay "$work/b-join.hkr" --verify --trace /dev/null 2>"$work/b-verify.txt" ||
  fail "in the match: the replay does not verify: $(cat "$work/b-verify.txt")"
frames=$(grep -o '[0-9]* frames' "$work/b-verify.txt" | cut -d' ' -f1)
confirmed=$(field "$last" confirmed_frame)
((frames >= 60 && frames <= confirmed + 1)) || fail "in the match: $frames frames kept, $confirmed confirmed"

# 3. The joiner's match is put out of step: both find it, both end with 6.
# The parting comes well into the match (about 4 s: a set-up slowed by a
# loaded machine can take two), so the peers have agreed on frames by then
# and both keep a replay.
cat >"$work/desync.txt" <<'SCRIPT'
12 down LEFT NUMPAD7
35 up LEFT
45 down UP
140 desync
SCRIPT
port=$port3
"$SIM" --host "$port" --script "$work/fly.txt" --passes 400 --trace "$work/c-host.jsonl" --record "$work/c-host.hkr" \
  2>"$work/c-host.err" &
host=$!
pids+=("$host")
"$SIM" --join "127.0.0.1:$port" --script "$work/desync.txt" --passes 400 --trace "$work/c-join.jsonl" \
  --record "$work/c-join.hkr" 2>"$work/c-join.err"
jstatus=$?
wait "$host"
hstatus=$?
((hstatus == 6 && jstatus == 6)) || fail "desync: exit $hstatus (host), $jstatus (joiner), not 6"
report() { sed -n 's/^desync at frame \([0-9]*\): this peer.s state hash \(0x[0-9a-f]\{16\}\), the other peer.s \(0x[0-9a-f]\{16\}\)$/\1 \2 \3/p' "$1"; }
read -r hframe hmine htheirs < <(report "$work/c-host.hkr.desync.txt")
read -r jframe jmine jtheirs < <(report "$work/c-join.hkr.desync.txt")
[[ -n ${hframe:-} && -n ${jframe:-} ]] || fail "desync: no report ($(cat "$work/c-host.hkr.desync.txt" "$work/c-join.hkr.desync.txt" 2>&1))"
[[ $hframe == "$jframe" && $hmine == "$jtheirs" && $jmine == "$htheirs" && $hmine != "$jmine" ]] ||
  fail "desync: the reports disagree: $hframe $hmine $htheirs / $jframe $jmine $jtheirs"
for side in host join; do
  last_line_whole "$work/c-$side.jsonl" || fail "desync: the $side's last line"
  [[ $(field "$(tail -1 "$work/c-$side.jsonl")" desyncs) == 1 ]] || fail "desync: the $side's trace counts no desync"
  grep -q "desync at frame $hframe" "$work/c-$side.err" || fail "desync: the $side says nothing"
  "$SIM" --replay "$work/c-$side.hkr" --verify --trace "$work/c-$side-replay.jsonl" 2>"$work/c-$side-verify.txt" ||
    fail "desync: the $side's replay does not verify: $(cat "$work/c-$side-verify.txt")"
  frames=$(grep -o '[0-9]* frames' "$work/c-$side-verify.txt" | cut -d' ' -f1)
  # The frames before the parting, and not one after.
  # Up to the newest frame whose hash the other peer confirmed: a few frames
  # before the desync (more on a loaded machine, where the hashes travel late).
  ((frames >= 1 && frames <= hframe && frames >= hframe - 24)) ||
    fail "desync: the $side's replay keeps $frames frames (desync at $hframe)"
done
# Both replays are the one match, as far as each goes.
hashes() { grep -o '"state_hash":"[^"]*"' "$1"; }
common=$(($(hashes "$work/c-host-replay.jsonl" | wc -l) < $(hashes "$work/c-join-replay.jsonl" | wc -l) ?
  $(hashes "$work/c-host-replay.jsonl" | wc -l) : $(hashes "$work/c-join-replay.jsonl" | wc -l)))
((common > 0)) && cmp -s <(hashes "$work/c-host-replay.jsonl" | head -n "$common") \
  <(hashes "$work/c-join-replay.jsonl" | head -n "$common") || fail "desync: the replays are not one match"
echo passed
