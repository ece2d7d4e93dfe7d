# shellcheck shell=bash
# Sourced by the lobby's namespace tests: an "internet" network namespace
# holding the lobby at 203.0.113.10, and homes each behind a router
# namespace of its own that does the kernel's NAT (iptables MASQUERADE;
# --random-fully for a router that picks a new port for every destination)
# and, like a home router, drops what arrives unasked. Set `lobby_bin`
# first. Exits 77 where namespaces cannot be made; removes everything it
# made on every exit (add the ids of processes started to `pids`).
#
# Routers 1, 2 and 5 keep ports, 3 and 4 pick random ones. Homes: a1 (router
# 1), a2 (2), b3 (3), b4 (4), c1 (1), c5 (5), s1 (5, beside c5), d3 (3), w2 (2).
p="hd$$"  # this run's namespaces: two runs never meet
# shellcheck source=tests/netns.sh
source "$(dirname "${BASH_SOURCE[0]}")/netns.sh"
command -v iptables >/dev/null || skip "iptables is not installed"
space inet 2>/dev/null || skip "cannot make a network namespace here"
inside inet iptables -t nat -L >/dev/null 2>&1 || skip "the kernel's NAT cannot be used here"

lobby_ip=203.0.113.10
ip -n "${p}inet" addr add $lobby_ip/32 dev lo
inside inet sysctl -qw net.ipv4.ip_forward=1

# router N MODE: a home router at 198.51.100.N on the internet, 10.0.N.1 at home.
# MODE keep: MASQUERADE keeps the port where it can; random: --random-fully.
router() {
  local n=$1 mode=$2 ns=nat$1
  space "$ns"
  ip -n "${p}inet" link add "to$n" type veth peer name wan netns "$p$ns"
  ip -n "${p}inet" addr add 198.51.100.254/32 dev "to$n"
  ip -n "${p}inet" link set "to$n" up
  # Answers leave from the lobby's address, as the players know it.
  ip -n "${p}inet" route add "198.51.100.$n/32" dev "to$n" src $lobby_ip
  ip -n "$p$ns" addr add "198.51.100.$n/32" dev wan
  ip -n "$p$ns" link set wan up
  ip -n "$p$ns" route add 198.51.100.254/32 dev wan
  ip -n "$p$ns" route add default via 198.51.100.254 dev wan
  ip -n "$p$ns" link add lan type bridge
  ip -n "$p$ns" addr add "10.0.$n.1/24" dev lan
  ip -n "$p$ns" link set lan up
  inside "$ns" sysctl -qw net.ipv4.ip_forward=1
  local random=()
  [[ $mode == random ]] && random=(--random-fully)
  inside "$ns" iptables -t nat -A POSTROUTING -o wan -j MASQUERADE "${random[@]}"
  # What comes in unasked is dropped before the kernel remembers it: a
  # router that remembered it would move its next mapping to another port.
  inside "$ns" iptables -A INPUT -i wan -m conntrack --ctstate NEW -j DROP
  inside "$ns" iptables -A FORWARD -i wan -m conntrack --ctstate NEW -j DROP
}

# home NAME N: a machine at 10.0.N.<k> behind router N.
homes_on=()
home() {
  local name=$1 n=$2
  local k=$((2 + $(grep -o "n$n " <<<"${homes_on[*]:-} " | wc -l)))
  homes_on+=("n$n")
  space "$name"
  ip -n "${p}nat$n" link add "h$name" type veth peer name eth0 netns "$p$name"
  ip -n "${p}nat$n" link set "h$name" master lan up
  ip -n "$p$name" addr add "10.0.$n.$k/24" dev eth0
  ip -n "$p$name" link set eth0 up
  ip -n "$p$name" route add default via "10.0.$n.1"
}

router 1 keep
router 2 keep
router 3 random
router 4 random
router 5 keep
home a1 1
home a2 2
home b3 3
home b4 4
home c1 1
home c5 5
home s1 5  # s1 and c5 share router 5
home d3 3
home w2 2  # watchers

start_lobby() {
  ip netns exec "${p}inet" "$lobby_bin" --port 27726 --relay-ports 27727-27790 2>>"$work/lobby.log" &
  lobby_pid=$!
  pids+=("$lobby_pid")
  for _ in $(seq 200); do
    grep -c "listening on 27726" "$work/lobby.log" | grep -qx "$1" && return 0
    sleep 0.1
  done
  echo "the lobby did not start: $(cat "$work/lobby.log")" >&2
  exit 1
}

