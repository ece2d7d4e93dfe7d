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
# shellcheck source=tests/nat_homes.sh
source "$(dirname "$0")/nat_homes.sh"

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
