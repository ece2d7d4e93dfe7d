#!/usr/bin/env bash
# A host behind a home router asks it to forward its port, in network
# namespaces made here: "out", a player on the internet side (11.22.33.2);
# "rt", the router (11.22.33.1 outside, 10.9.0.1 at home), which does NAT
# with the legacy iptables tables and drops what arrives unasked; "home",
# the host (10.9.0.2). miniupnpd maps ports only for an external address
# outside the private and documentation ranges, so these addresses are
# public ones, which exist only inside these namespaces.
#
#   port_mapping_nat.sh GAME ASSETS FIXTURES LOBBY
#
# Cases, in order: the router answers no port mapping request (the host's
# one line, and it waits on as before); miniupnpd with NAT-PMP and UPnP (the
# host says where it is reachable, the player outside joins it by that
# address and both play a whole match to equal traces; no mapping is left
# after the host leaves); miniupnpd with UPnP only (reachable, and nothing
# left after it leaves); then a lobby outside and a router that picks a new
# port for every destination, so that punching the host's address as the
# lobby saw it leads nowhere: a joiner by room code is relayed when the host
# asks its router for nothing, and direct when the lobby passed it the
# forwarded address. Needs root, iptables-legacy and miniupnpd; exit 77
# without them. Removes everything it made on every exit.
set -euo pipefail
game_bin=$(readlink -f "$1")
assets=$(readlink -f "$2")
fixtures=$(readlink -f "$3")
lobby_bin=$(readlink -f "$4")
export SDL_AUDIODRIVER=dummy
p="pm$$"
# shellcheck source=tests/netns.sh
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh"
command -v iptables-legacy >/dev/null || skip "iptables-legacy is not installed"
upnpd=$(command -v miniupnpd || echo /usr/sbin/miniupnpd)
[[ -x $upnpd ]] || skip "miniupnpd is not installed"
ipt() { inside rt iptables-legacy -w "$@"; }

space out || skip "cannot make a network namespace here"
space rt || skip "cannot make a network namespace here"
space home || skip "cannot make a network namespace here"
ip -n "${p}rt" link add wan type veth peer name eth0 netns "${p}out"
ip -n "${p}rt" addr add 11.22.33.1/24 dev wan
ip -n "${p}out" addr add 11.22.33.2/24 dev eth0
ip -n "${p}rt" link add lan type veth peer name eth0 netns "${p}home"
ip -n "${p}rt" addr add 10.9.0.1/24 dev lan
ip -n "${p}home" addr add 10.9.0.2/24 dev eth0
for l in "rt wan" "rt lan" "out eth0" "home eth0"; do set -- $l; ip -n "$p$1" link set "$2" up; done
ip -n "${p}home" route add default via 10.9.0.1
inside rt sysctl -qw net.ipv4.ip_forward=1
ipt -t nat -L >/dev/null 2>&1 || skip "the kernel's legacy NAT tables cannot be used here"
# A home router: NAT out, nothing in unasked; miniupnpd's chains come first.
ipt -t nat -N MINIUPNPD
ipt -t nat -N MINIUPNPD-POSTROUTING
ipt -t nat -A PREROUTING -i wan -j MINIUPNPD
ipt -t nat -A POSTROUTING -o wan -j MINIUPNPD-POSTROUTING
ipt -t nat -A POSTROUTING -o wan -j MASQUERADE
ipt -t mangle -N MINIUPNPD
ipt -t mangle -A PREROUTING -i wan -j MINIUPNPD
ipt -N MINIUPNPD
ipt -A FORWARD -i wan ! -o wan -j MINIUPNPD
ipt -A FORWARD -i wan -m conntrack --ctstate NEW -j DROP
ipt -A INPUT -i wan -m conntrack --ctstate NEW -j DROP

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cd "$assets"

# upnpd NAME NATPMP(yes|no): miniupnpd on the router, until the next one.
upnpd_pid=""
upnpd() {
  [[ -z $upnpd_pid ]] || { kill "$upnpd_pid"; wait "$upnpd_pid" 2>/dev/null || true; }
  cat >"$work/$1.conf" <<CONF
ext_ifname=wan
listening_ip=lan
http_port=0
enable_natpmp=$2
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=3c5ea31d-9d0e-4a4a-9a63-6a1f3b0e1d7a
allow 1024-65535 10.9.0.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  inside rt "$upnpd" -d -f "$work/$1.conf" -P "$work/$1.pid" >"$work/$1.upnpd.log" 2>&1 &
  upnpd_pid=$!
  pids+=("$upnpd_pid")
  for _ in $(seq 100); do
    grep -q "HTTP listening on port" "$work/$1.upnpd.log" && return 0
    sleep 0.1
  done
  echo "miniupnpd did not start: $(cat "$work/$1.upnpd.log")" >&2
  exit 1
}

# host NAME [switches]: a headless host at home; its stderr in NAME.err.
host() {
  local name=$1; shift
  inside home timeout -k 5 150 "$game_bin" --headless --host "$@" >"$work/$name.trace" 2>"$work/$name.err" &
  host_pid=$!
  host_started=$(date +%s%N)
  pids+=("$host_pid")
}
# said NAME TEXT: waits (up to 15 s) for the host's line; the ms it took
# from the host's start.
said() {
  for _ in $(seq 300); do
    grep -q "$2" "$work/$1.err" && { echo $((($(date +%s%N) - host_started) / 1000000)); return 0; }
    sleep 0.05
  done
  return 1
}
# Ends the host as SIGTERM ends it (orderly, exit code 0); timeout passes
# on its own code.
stop_host() {
  kill -TERM "$(pgrep -P "$host_pid")"
  wait "$host_pid" || fail "the host stopped with an error: $(cat "$work/$1.err")"
}
mappings_left() { ipt -t nat -S MINIUPNPD | grep -c -- '-j DNAT' || true; }

# No router that maps: one line, and the host waits on.
host none --seed 3
took=$(said none "no router here forwards port 27725") && echo "no mapping router: said after $took ms" || fail "the host without a mapping router said nothing"
sleep 1
kill -0 "$host_pid" 2>/dev/null || fail "the host gave up without a mapping router: $(cat "$work/none.err")"
stop_host none
(($(grep -c '^hollowdrawn: ' "$work/none.err") == 1)) || fail "more than one line: $(cat "$work/none.err")"

# NAT-PMP and UPnP: a whole match with a player outside, by the address said.
upnpd both yes
host both --seed 11 --trace --stats --frames 2500 --input "$fixtures/online_red.keys"
took=$(said both "^hollowdrawn: reachable at 11\.22\.33\.1:27725$") || fail "no 'reachable at': $(cat "$work/both.err")"
echo "reachable after ${took:-?} ms (NAT-PMP and UPnP on); mappings on the router: $(mappings_left)"
jrc=0
inside out timeout -k 5 150 "$game_bin" --headless --join 11.22.33.1:27725 --trace --stats --frames 2500 \
  --input "$fixtures/online_blue.keys" >"$work/join.trace" 2>"$work/join.err" || jrc=$?
hrc=0
wait "$host_pid" || hrc=$?
((hrc == 0 && jrc == 0)) || fail "exit codes host $hrc, joiner $jrc: $(cat "$work/join.err")"
diff -q <(head -n -1 "$work/both.trace") <(head -n -1 "$work/join.trace") >/dev/null || fail "the two traces differ"
grep -q ' phase MatchOver ' "$work/both.trace" || fail "the match did not reach its result"
grep -q '^online: path=direct ' "$work/join.err" || fail "the joiner's path is not direct: $(grep '^online:' "$work/join.err")"
(($(mappings_left) == 0)) || fail "a mapping is left after the host left: $(ipt -t nat -S MINIUPNPD)"

# UPnP alone.
upnpd upnp no
host upnp --seed 3
took=$(said upnp "^hollowdrawn: reachable at 11\.22\.33\.1:27725$") || fail "no 'reachable at' by UPnP: $(cat "$work/upnp.err")"
echo "reachable after ${took:-?} ms (UPnP only); mappings on the router: $(mappings_left)"
(($(mappings_left) == 1)) || fail "UPnP mapped, yet the router holds $(mappings_left) mapping(s)"
stop_host upnp
(($(mappings_left) == 0)) || fail "a UPnP mapping is left after the host left: $(ipt -t nat -S MINIUPNPD)"

# by_code NAME [host switches]: a short match by room code through the lobby
# outside; the joiner's path in $path.
by_code() {
  local name=$1 code="" jrc=0 hrc=0; shift
  path=none
  host "$name" --lobby 11.22.33.2 --seed 5 --frames 300 --input "$fixtures/online_red.keys" "$@"
  for _ in $(seq 300); do
    code=$(sed -n 's/^hollowdrawn: room code //p' "$work/$name.err")
    [[ -n $code ]] && break
    sleep 0.05
  done
  [[ -n $code ]] || { fail "$name: no room code: $(cat "$work/$name.err")"; return 0; }
  if [[ $* != *--no-announce* ]]; then
    said "$name" "^hollowdrawn: reachable at 11\.22\.33\.1:27725$" >/dev/null || fail "$name: no 'reachable at'"
  fi
  inside out timeout -k 5 150 "$game_bin" --headless --join "$code" --lobby 11.22.33.2 --stats --frames 300 \
    --input "$fixtures/online_blue.keys" >/dev/null 2>"$work/$name.join.err" || jrc=$?
  wait "$host_pid" || hrc=$?
  ((hrc == 0 && jrc == 0)) || fail "$name: exit codes host $hrc, joiner $jrc: $(cat "$work/$name.join.err")"
  path=$(sed -n 's/^online: path=\([a-z]*\) .*/\1/p' "$work/$name.join.err")
}

upnpd lobby yes
ipt -t nat -R POSTROUTING 2 -o wan -j MASQUERADE --random-fully
inside out "$lobby_bin" --port 27726 2>"$work/lobby_server.err" &
pids+=("$!")
for _ in $(seq 100); do grep -q "listening on" "$work/lobby_server.err" && break; sleep 0.05; done
by_code unmapped --no-announce
[[ $path == relayed ]] || fail "with nothing forwarded the joiner's path is '$path', not relayed"
by_code mapped
[[ $path == direct ]] || fail "with the forwarded address the joiner's path is '$path', not direct"
grep -q "its router forwards 11\.22\.33\.1:27725" "$work/lobby_server.err" || fail "the lobby was not told the forwarded address"
echo "by room code: relayed without the forwarded address, $path with it"

if ((failures)); then
  for f in "$work"/*.err "$work"/*.upnpd.log; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
fi
echo ok
