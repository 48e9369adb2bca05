#!/usr/bin/env bash
# LAN discovery by broadcast between two network namespaces on one bridge
# (a third namespace holds the bridge; nothing leaves them): a runner hosting
# in one is found by hoverkin-lan in the other, by its address, play port,
# name and map, and a runner joining that address plays with it. A game that
# hosts nothing is not found.
#   lan_bridge_test.sh HOVERKIN_SIM HOVERKIN_LAN GAMEDIR
# Needs root and `ip netns`: skips (status 77) saying why without them.
set -u
. "$(dirname "$0")/online_helpers.sh"
SIM=$1
LAN=$2
cd "$3" || exit 1
skip() {
  echo "SKIPPED: $*"
  exit 77
}
((EUID == 0)) || skip "network namespaces need root"
command -v ip >/dev/null || skip "no ip (iproute2)"
id=$$
sw=hklansw$id a=hklana$id b=hklanb$id
all=("$sw" "$a" "$b")
work=$(mktemp -d)
cleanup() {
  for ns in "${all[@]}"; do ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null; done
  for ns in "${all[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$sw" 2>"$work/netns.err" || skip "cannot make a network namespace: $(cat "$work/netns.err")"
ip netns add "$a" && ip netns add "$b" || fail "cannot make the namespaces"
ip -n "$sw" link add br0 type bridge && ip -n "$sw" link set br0 up || fail "no bridge"
n=2
for ns in "$a" "$b"; do
  ip link add eth netns "$ns" type veth peer name "p$n" netns "$sw" || fail "cannot link $ns"
  ip -n "$sw" link set "p$n" master br0 up
  ip -n "$ns" addr add "192.168.41.$n/24" dev eth
  ip -n "$ns" link set eth up
  ip -n "$ns" link set lo up
  n=$((n + 1))
done

# Nobody hosts yet: nothing is found.
ip netns exec "$b" "$LAN" --wait 1500 >"$work/none.txt" || fail "hoverkin-lan failed"
[[ ! -s $work/none.txt ]] || fail "found a game where none hosts: $(cat "$work/none.txt")"

printf '5 start-match\n60 key ESCAPE\n' >"$work/host.txt"
ip netns exec "$a" "$SIM" --host 7641 --script "$work/host.txt" --passes 120 --trace "$work/host.jsonl" \
  2>"$work/host.err" &
host=$!
ip netns exec "$b" "$LAN" --wait 3000 >"$work/found.txt" || fail "hoverkin-lan failed"
IFS=$'\t' read -r address name map <"$work/found.txt" || fail "the host was not found"
[[ $address == 192.168.41.2:7641 ]] || fail "found at $address"
[[ $name == hoverkin-sim ]] || fail "the host's name came as \"$name\""
[[ $(wc -l <"$work/found.txt") == 1 ]] || fail "one game listed more than once: $(cat "$work/found.txt")"
ip netns exec "$b" "$SIM" --join "$address" --passes 120 --trace "$work/join.jsonl" 2>"$work/join.err" ||
  fail "joining the found game: exit $? ($(cat "$work/join.err"))"
wait "$host" || fail "host: exit $? ($(cat "$work/host.err"))"
grep -q '"in_game":true' "$work/join.jsonl" || fail "the joiner never played the found game's match"
echo "LAN: found 192.168.41.2:7641 ($name, map \"$map\") by broadcast and joined it"
