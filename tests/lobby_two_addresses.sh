#!/usr/bin/env bash
# A lobby on a machine with two addresses on one network, started with
# --bind naming the second: players who know it by that address get their
# room codes and meet, directly and through the relay, though the machine's
# own choice of a source towards them would be the first address. Two
# players each in a network namespace of their own, beside the lobby's,
# which drop each other's datagrams when the relay is to be used.
#
#   lobby_two_addresses.sh LOBBY PROBE
#
# Needs root; exit 77 where namespaces cannot be made. Removes everything it
# made on every exit.
set -euo pipefail
lobby_bin=$(readlink -f "$1")
probe_bin=$(readlink -f "$2")
p="hb$$"
# shellcheck source=tests/netns.sh
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh"
command -v iptables >/dev/null || skip "iptables is not installed"
space lobby || skip "cannot make a network namespace here"

# The lobby's machine: 192.0.2.1, then 192.0.2.2, on one bridge; answers to
# the network leave from the first unless told otherwise.
first=192.0.2.1 second=192.0.2.2
ip -n "${p}lobby" link add lan type bridge
ip -n "${p}lobby" addr add $first/24 dev lan
ip -n "${p}lobby" addr add $second/24 dev lan
ip -n "${p}lobby" link set lan up
player() {
  local name=$1 address=$2
  space "$name"
  ip -n "${p}lobby" link add "to$name" type veth peer name eth0 netns "$p$name"
  ip -n "${p}lobby" link set "to$name" master lan up
  ip -n "$p$name" addr add "$address/24" dev eth0
  ip -n "$p$name" link set eth0 up
}
player one 192.0.2.11
player two 192.0.2.12

ip netns exec "${p}lobby" "$lobby_bin" --bind $second --port 27726 --relay-ports 27727-27730 2>"$work/lobby.log" &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on 27726" "$work/lobby.log" && break; sleep 0.1; done
grep -q "listening on 27726" "$work/lobby.log" || { echo "the lobby did not start: $(cat "$work/lobby.log")" >&2; exit 1; }

failures=0
# pair NAME EXPECTED: a match between the two players through the lobby at
# its second address; EXPECTED is the path both must report.
pair() {
  local name=$1 expected=$2
  local code="$work/$name.code" hlog="$work/$name.host.log" jlog="$work/$name.join.log"
  ip netns exec "${p}one" timeout 30 "$probe_bin" --lobby $second:27726 --host --seconds 2 --code-file "$code" 2>"$hlog" &
  local hpid=$!
  pids+=("$hpid")
  for _ in $(seq 100); do [[ -s $code ]] && break; sleep 0.05; done
  local hrc=0 jrc=0
  if [[ -s $code ]]; then
    ip netns exec "${p}two" timeout 30 "$probe_bin" --lobby $second:27726 --join "$(cat "$code")" --seconds 2 2>"$jlog" || jrc=$?
  else
    jrc=1
    echo "no room code" >"$jlog"
  fi
  wait "$hpid" || hrc=$?
  local hpath jpath
  hpath=$(grep -o 'done path=[a-z]*' "$hlog" | cut -d= -f2 || true)
  jpath=$(grep -o 'done path=[a-z]*' "$jlog" | cut -d= -f2 || true)
  if ((hrc != 0 || jrc != 0)) || [[ $hpath != "$expected" || $jpath != "$expected" ]]; then
    echo "FAIL $name: exit codes host $hrc, joiner $jrc; paths '$hpath' and '$jpath', expected $expected" >&2
    echo "--- host" >&2; cat "$hlog" >&2
    echo "--- joiner" >&2; cat "$jlog" >&2
    failures=$((failures + 1))
  else
    echo "ok $name: path=$hpath, $(grep -o 'sent=.*' "$jlog")"
  fi
}

pair beside_each_other direct
# Each player drops the other's datagrams: only the relay, on the lobby's
# second address, joins them.
ip netns exec "${p}one" iptables -A INPUT -s 192.0.2.12 -j DROP
ip netns exec "${p}two" iptables -A INPUT -s 192.0.2.11 -j DROP
pair through_the_relay relayed
if ((failures)); then
  echo "--- lobby" >&2; cat "$work/lobby.log" >&2
  echo "$failures case(s) failed" >&2
  exit 1
fi
