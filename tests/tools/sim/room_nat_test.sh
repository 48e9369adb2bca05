#!/usr/bin/env bash
# Rooms through real home routers: network namespaces joined by veth pairs,
# nothing of it reachable from outside them. The room server sits in a
# "public" namespace; each player in a "home" namespace behind its own NAT
# namespace (nftables masquerade, and a router's usual filter: only answers
# come in). Two runners meet by code and play a whole scripted match on the
# direct path; with one router giving every mapping a random port
# (`masquerade random`) no punch gets through and they play through the
# server's relay. Both replays verify and are the same match each time. Then
# the hole punching is counted: TRIES meetings (20 unless given), the host on
# either side in turn, each must find the direct path; at most one may miss.
#   room_nat_test.sh HOVERKIN_SIM HOVERKIN_SERVER GAMEDIR [TRIES]
# Needs root, `ip netns` and nft: skips (status 77) saying why without them.
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$1
SERVER=$2
GAME=$3
TRIES=${4:-20}
skip() {
  echo "SKIPPED: $*"
  exit 77
}
((EUID == 0)) || skip "network namespaces need root"
command -v ip >/dev/null || skip "no ip (iproute2)"
command -v nft >/dev/null || skip "no nft (nftables)"

# Names of this run's own: parallel runs never meet.
id=$$
pub=hkpub$id natA=hknata$id natB=hknatb$id homeA=hkhomea$id homeB=hkhomeb$id
all=("$pub" "$natA" "$natB" "$homeA" "$homeB")
work=$(mktemp -d)
cleanup() {
  for ns in "${all[@]}"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
  done
  for ns in "${all[@]}"; do
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
in_ns() {
  local ns=$1
  shift
  ip netns exec "$ns" "$@"
}

ip netns add "$pub" 2>"$work/netns.err" || skip "cannot make a network namespace: $(cat "$work/netns.err")"
for ns in "$natA" "$natB" "$homeA" "$homeB"; do ip netns add "$ns" || fail "cannot make namespace $ns"; done
for ns in "${all[@]}"; do in_ns "$ns" ip link set lo up || fail "no loopback in $ns"; done

# link NS1 IF1 ADDR1 NS2 IF2 ADDR2: a veth pair made inside the two.
link() {
  ip link add "$2" netns "$1" type veth peer name "$5" netns "$4" || fail "cannot link $1 and $4"
  in_ns "$1" ip addr add "$3" dev "$2"
  in_ns "$4" ip addr add "$6" dev "$5"
  in_ns "$1" ip link set "$2" up
  in_ns "$4" ip link set "$5" up
}
# The public side: the server's address, and a link to each router.
in_ns "$pub" ip addr add 10.77.0.1/32 dev lo
link "$pub" toa 10.77.1.1/24 "$natA" wan 10.77.1.2/24
link "$pub" tob 10.77.2.1/24 "$natB" wan 10.77.2.2/24
in_ns "$pub" sysctl -qw net.ipv4.ip_forward=1
# Each home behind its router, on a network of its own.
link "$natA" lan 192.168.31.1/24 "$homeA" eth 192.168.31.2/24
link "$natB" lan 192.168.32.1/24 "$homeB" eth 192.168.32.2/24
in_ns "$natA" ip route add default via 10.77.1.1
in_ns "$natB" ip route add default via 10.77.2.1
in_ns "$homeA" ip route add default via 192.168.31.1
in_ns "$homeB" ip route add default via 192.168.32.1
# router NS [random]: masquerade out of its WAN port; only answers come in.
router() {
  in_ns "$1" sysctl -qw net.ipv4.ip_forward=1
  in_ns "$1" nft -f - <<RULES || fail "nft refused the rules of $1"
flush ruleset
table ip nat {
  chain post { type nat hook postrouting priority srcnat; oifname "wan" masquerade ${2:-}; }
}
table inet filter {
  chain input { type filter hook input priority 0; policy drop; ct state established,related accept; iifname { "lo", "lan" } accept; }
  chain forward { type filter hook forward priority 0; policy drop; ct state established,related accept; iifname "lan" accept; }
}
RULES
}
router "$natA"
router "$natB"

in_ns "$pub" "$SERVER" --port 7642 --bind 10.77.0.1 --no-web >"$work/server.log" 2>&1 &
for _ in $(seq 100); do
  in_ns "$pub" ss -uln 2>/dev/null | grep -q '10.77.0.1:7642' && break
  sleep 0.1
done
cd "$GAME" || exit 1


# meet NAME HOSTNS JOINNS PASSES HOSTSCRIPT JOINSCRIPT: the host makes a
# room, the joiner comes by its code; their traces, replays and errors are
# $work/NAME-{host,join}.*. The joiner's last `path` in $path.
meet() {
  local name=$1 hostns=$2 joinns=$3 passes=$4
  in_ns "$hostns" "$SIM" --room-host 10.77.0.1 --script "$5" --passes "$passes" --trace "$work/$name-host.jsonl" \
    --record "$work/$name-host.hkr" 2>"$work/$name-host.err" &
  local host=$!
  wait_line "$work/$name-host.err" '^room ' || fail "$name: no code ($(cat "$work/$name-host.err"))"
  local code
  code=$(sed -n 's/^room \([A-Z0-9]*\)$/\1/p' "$work/$name-host.err")
  in_ns "$joinns" "$SIM" --room-join "10.77.0.1/$code" --script "$6" --passes "$passes" \
    --trace "$work/$name-join.jsonl" --record "$work/$name-join.hkr" 2>"$work/$name-join.err" ||
    fail "$name: joiner: exit $? ($(cat "$work/$name-join.err"))"
  wait "$host" || fail "$name: host: exit $? ($(cat "$work/$name-host.err"))"
  path=$(field "$(tail -1 "$work/$name-join.jsonl")" path)
  [[ $(field "$(tail -1 "$work/$name-host.jsonl")" path) == "$path" ]] || fail "$name: the two went different ways"
}

{
  host_opening
  printf '%s\n' "100 down S I" "110 up S I" "120 down D Y" "150 up D Y" "230 key ESCAPE"
} >"$work/host.txt"
joiner_opening >"$work/join.txt"
# whole NAME WANTED: a whole match, its replays verified and the same.
whole() {
  meet "$1" "$homeA" "$homeB" 290 "$work/host.txt" "$work/join.txt"
  [[ $path == "\"$2\"" ]] || fail "$1: the match went $path, not $2"
  for side in host join; do
    [[ $(field "$(tail -1 "$work/$1-$side.jsonl")" in_menu) == true ]] || fail "$1: $side: the match did not end"
    "$SIM" --replay "$work/$1-$side.hkr" --verify >/dev/null 2>"$work/$1-$side-verify.txt" ||
      fail "$1: $side's replay does not verify: $(cat "$work/$1-$side-verify.txt")"
    frames=$(grep -o '[0-9]* frames' "$work/$1-$side-verify.txt" | cut -d' ' -f1)
    ((frames > 80)) || fail "$1: $side: only $frames frames"
  done
  cmp -s "$work/$1-host.hkr" "$work/$1-join.hkr" || fail "$1: the two replays differ"
  echo "$1: a whole match on the $2 path, $frames frames, replays the same"
}
whole behind-nat direct

# Punching counted: the host on either side in turn.
printf '5 start-match\n' >"$work/short-host.txt"
: >"$work/short-join.txt"
direct=0
for ((i = 0; i < TRIES; i++)); do
  if ((i % 2 == 0)); then a=$homeA b=$homeB; else a=$homeB b=$homeA; fi
  meet "try$i" "$a" "$b" 40 "$work/short-host.txt" "$work/short-join.txt"
  [[ $path == '"direct"' ]] && ((direct += 1))
done
echo "hole punching: direct path in $direct of $TRIES tries"
((direct + 1 >= TRIES)) || fail "direct path in only $direct of $TRIES tries"

router "$natB" random
whole random-port relay
echo "rooms behind NAT: direct, relay, punching $direct of $TRIES"
