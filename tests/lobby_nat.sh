#!/usr/bin/env bash
# Two players find each other through hollowdrawn-lobby across real NATs: an
# "internet" network namespace holds the lobby, and each home sits behind a
# router namespace of its own that does the kernel's NAT (iptables
# MASQUERADE; --random-fully for a router that picks a new port for every
# destination) and, like a home router, drops what arrives unasked. The
# players are lobby_probe, the game's lobby client over one ENet host.
#
#   lobby_nat.sh LOBBY PROBE
#
# Cases: both routers keep ports (direct, through the punched holes); both
# pick random ports (relayed); one of each (whichever works, the same on
# both sides); both players behind one router (lan); the lobby restarted in
# the middle of a direct match (it goes on). Needs root; exit 77 where
# namespaces cannot be made. Removes everything it made on every exit.
set -euo pipefail
lobby_bin=$(readlink -f "$1")
probe_bin=$(readlink -f "$2")
skip() { echo "skipped: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "network namespaces need root"
command -v iptables >/dev/null || skip "iptables is not installed"

p="hd$$"  # this run's namespaces: two runs never meet
work=$(mktemp -d)
spaces=()
pids=()
cleanup() {
  local pid ns
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ns in "${spaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

space() {
  ip netns add "$p$1" 2>/dev/null || return 1
  spaces+=("$p$1")
  ip -n "$p$1" link set lo up
}
# Runs in the foreground only: started with &, a function is a subshell whose
# pid is not the program's.
inside() { local ns=$1; shift; ip netns exec "$p$ns" "$@"; }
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

start_lobby() {
  ip netns exec "${p}inet" "$lobby_bin" --port 27726 --relay-ports 27727-27790 2>>"$work/lobby.log" &
  lobby_pid=$!
  pids+=("$lobby_pid")
  for _ in $(seq 100); do
    grep -c "listening on 27726" "$work/lobby.log" | grep -qx "$1" && return 0
    sleep 0.05
  done
  echo "the lobby did not start: $(cat "$work/lobby.log")" >&2
  exit 1
}

failures=0
# pair NAME HOST_HOME JOIN_HOME EXPECTED SECONDS [restart]: a match between
# the two homes (the joiner types the code in lower case); EXPECTED is lan,
# direct, relayed or "same" (both sides agree).
pair() {
  local name=$1 host=$2 joiner=$3 expected=$4 seconds=$5 restart=${6:-}
  local code="$work/$name.code" hlog="$work/$name.host.log" jlog="$work/$name.join.log"
  local lobby_lines
  lobby_lines=$(wc -l <"$work/lobby.log")
  ip netns exec "$p$host" timeout 60 "$probe_bin" --lobby $lobby_ip:27726 --host --seconds "$seconds" --code-file "$code" 2>"$hlog" &
  local hpid=$!
  pids+=("$hpid")
  for _ in $(seq 200); do [[ -s $code ]] && break; sleep 0.05; done
  [[ -s $code ]] || { echo "$name: the host got no room code: $(cat "$hlog")" >&2; failures=$((failures + 1)); return; }
  ip netns exec "$p$joiner" timeout 60 "$probe_bin" --lobby $lobby_ip:27726 --join "$(tr A-Z a-z <"$code")" --seconds "$seconds" 2>"$jlog" &
  local jpid=$!
  pids+=("$jpid")
  if [[ -n $restart ]]; then
    for _ in $(seq 200); do grep -q "connected path" "$hlog" && break; sleep 0.05; done
    sleep 2
    kill -TERM "$lobby_pid"
    wait "$lobby_pid" || { echo "$name: the lobby did not end cleanly on SIGTERM" >&2; failures=$((failures + 1)); }
    start_lobby 2
  fi
  local hrc=0 jrc=0
  wait "$hpid" || hrc=$?
  wait "$jpid" || jrc=$?
  local hpath jpath
  hpath=$(grep -o 'done path=[a-z]*' "$hlog" | cut -d= -f2 || true)
  jpath=$(grep -o 'done path=[a-z]*' "$jlog" | cut -d= -f2 || true)
  local gap
  gap=$(grep -o 'longest_gap_ms=[0-9]*' "$jlog" | cut -d= -f2 || echo 99999)
  local wrong=""
  ((hrc == 0 && jrc == 0)) || wrong="exit codes host $hrc, joiner $jrc"
  [[ -n $wrong || $hpath == "$jpath" ]] || wrong="the host says $hpath, the joiner $jpath"
  [[ -n $wrong || $expected == same || $hpath == "$expected" ]] || wrong="path $hpath, not $expected"
  if [[ -z $wrong && $hpath != relayed ]] && tail -n +"$((lobby_lines + 1))" "$work/lobby.log" | grep -q "relay on port"; then
    wrong="a $hpath match, yet the lobby opened a relay"
  fi
  [[ -n $wrong || ${gap:-99999} -lt 1000 ]] || wrong="the exchange stalled for $gap ms"
  if [[ -n $wrong ]]; then
    echo "FAIL $name: $wrong" >&2
    echo "--- host" >&2; cat "$hlog" >&2
    echo "--- joiner" >&2; cat "$jlog" >&2
    echo "--- lobby" >&2; tail -n +"$((lobby_lines + 1))" "$work/lobby.log" >&2
    failures=$((failures + 1))
  else
    echo "ok $name: path=$hpath, $(grep -o 'sent=.*' "$jlog")"
  fi
}

start_lobby 1
pair keep_ports a1 a2 direct 3
pair random_ports b3 b4 relayed 3
pair one_of_each c1 b3 same 3
pair same_router s1 c5 lan 3
pair lobby_restarted a1 a2 direct 8 restart
if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
