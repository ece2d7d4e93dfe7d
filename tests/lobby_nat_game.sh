#!/usr/bin/env bash
# Whole scripted matches between two headless games in homes behind real
# NATs (the namespaces of nat_homes.sh), met by room code through
# hollowdrawn-lobby: the host prints its code, the joiner types it in lower
# case. In every case both traces agree with each other and with the replay
# of the record (run outside), and both games name the same path in their
# `online:` line.
#
#   lobby_nat_game.sh GAME LOBBY ASSETS FIXTURES
#
# Cases: both routers keep ports (direct); both pick random ports (relayed);
# one of each (whichever works, told truly: no relay opened for a match that
# says it is not relayed); both players behind one router (lan); the lobby
# restarted in the middle of a direct match (it plays on undisturbed). The
# first four run at once. Two of them have a watcher by code from a third
# home, which traces the match as the host does: directly when both routers
# keep ports, through a relay of its own when the host's picks random ones. Needs root; exit 77 where namespaces cannot be
# made. Removes everything it made on every exit.
set -euo pipefail
game_bin=$(readlink -f "$1")
lobby_bin=$(readlink -f "$2")
assets=$(readlink -f "$3")
fixtures=$(readlink -f "$4")
export SDL_AUDIODRIVER=dummy
# shellcheck source=tests/nat_homes.sh
source "$(dirname "$0")/nat_homes.sh"
cd "$assets"
seed=11
frames=2500  # the key scripts play a whole match in that time

# match NAME HOST_HOME JOIN_HOME EXPECTED [WATCH_HOME WATCH_EXPECTED]: a
# whole match between the two homes; EXPECTED is lan, direct, relayed or
# "same"; WATCH_EXPECTED is the watcher's path. Leaves `ok` or `wrong` in
# the case's folder. Run in the background: its processes end by their own
# timeouts, or with the namespaces' when the test is stopped.
match() {
  local name=$1 host=$2 joiner=$3 expected=$4 watcher=${5:-} watch_expected=${6:-}
  local d="$work/$name"
  mkdir -p "$d"
  ip netns exec "$p$host" timeout -k 5 150 "$game_bin" --headless --host --lobby $lobby_ip --seed $seed --trace \
    --stats --frames $frames --input "$fixtures/online_red.keys" --record "$d/host.keys" >"$d/host.trace" 2>"$d/host.err" &
  local hpid=$! code=""
  for _ in $(seq 300); do  # a busy machine starts four games at once slowly
    code=$(sed -n 's/^hollowdrawn: room code //p' "$d/host.err")
    [[ -n $code ]] && break
    sleep 0.1
  done
  echo "$code" >"$d/code"
  if [[ -z $code ]]; then
    kill "$hpid" 2>/dev/null || true
    echo "the host printed no room code: $(cat "$d/host.err")" >"$d/wrong"
    return
  fi
  local wpid="" wrc=0
  if [[ -n $watcher ]]; then
    ip netns exec "$p$watcher" timeout -k 5 150 "$game_bin" --headless --watch "$code" --lobby $lobby_ip --trace --stats \
      --frames $frames >"$d/watch.trace" 2>"$d/watch.err" &
    wpid=$!
  fi
  local hrc=0 jrc=0
  ip netns exec "$p$joiner" timeout -k 5 150 "$game_bin" --headless --join "$(tr A-Z a-z <<<"$code")" --lobby $lobby_ip \
    --trace --stats --frames $frames --input "$fixtures/online_blue.keys" --record "$d/join.keys" \
    >"$d/join.trace" 2>"$d/join.err" || jrc=$?
  wait "$hpid" || hrc=$?
  [[ -z $wpid ]] || wait "$wpid" || wrc=$?
  local wrong=()
  if [[ -n $watch_expected ]]; then
    ((wrc == 0)) || wrong+=("the watcher's exit code is $wrc")
    cmp -s "$d/host.trace" "$d/watch.trace" || wrong+=("the watcher traced otherwise than the host")
    grep -q "^online: path=$watch_expected " "$d/watch.err" || wrong+=("the watcher's path is not $watch_expected")
  fi
  ((hrc == 0 && jrc == 0)) || wrong+=("exit codes host $hrc, joiner $jrc")
  diff -q <(head -n -1 "$d/host.trace") <(head -n -1 "$d/join.trace") >/dev/null || wrong+=("the two traces differ")
  grep -q ' phase MatchOver ' "$d/host.trace" || wrong+=("the match did not reach its result")
  cmp -s "$d/host.keys" "$d/join.keys" || wrong+=("the two records differ")
  local hpath jpath
  hpath=$(grep -o '^online: path=[a-z]*' "$d/host.err" | cut -d= -f2 || true)
  jpath=$(grep -o '^online: path=[a-z]*' "$d/join.err" | cut -d= -f2 || true)
  [[ $hpath == "$jpath" ]] || wrong+=("the host says path=$hpath, the joiner path=$jpath")
  [[ $expected == same || $hpath == "$expected" ]] || wrong+=("path=$hpath, not $expected")
  if [[ $hpath != relayed ]] && grep -q "room $code: relay on port" "$work/lobby.log"; then
    wrong+=("a $hpath match, yet the lobby opened a relay")
  fi
  echo "$hpath" >"$d/path"
  if ((${#wrong[@]})); then
    printf '%s\n' "${wrong[@]}" >"$d/wrong"
  else
    touch "$d/ok"
  fi
}

start_lobby 1
# Hosts all play on port 27725: two of them behind one router that keeps
# ports would race for it towards the lobby, and the loser's port would
# differ towards the lobby and towards its joiner. So no two hosts share a
# router that keeps ports (joiners take a port at random).
cases=(keep_ports:a1:a2:direct:w2:direct random_ports:b3:b4:relayed:w2:relayed one_of_each:d3:c1:same
       same_router:s1:c5:lan)
runs=()
for c in "${cases[@]}"; do
  IFS=: read -r name host joiner expected watcher watch_expected <<<"$c"
  match "$name" "$host" "$joiner" "$expected" "$watcher" "$watch_expected" &
  runs+=($!)
done
for r in "${runs[@]}"; do wait "$r" || true; done

# The lobby stopped and started again once the match is on: the host's
# connection to it breaks, the match does not notice.
match lobby_restarted a1 a2 direct &
run=$!
restarted=no
for _ in $(seq 600); do
  code=$(cat "$work/lobby_restarted/code" 2>/dev/null || true)
  if [[ -n $code ]] && grep -q "room $code: .* joins " "$work/lobby.log"; then
    sleep 5
    kill -TERM "$lobby_pid"
    wait "$lobby_pid" && start_lobby 2 && restarted=yes
    break
  fi
  sleep 0.1
done
wait "$run" || true
[[ $restarted == yes ]] || echo "the lobby was not restarted in mid-match" >>"$work/lobby_restarted/wrong"

failures=0
for name in keep_ports random_ports one_of_each same_router lobby_restarted; do
  d="$work/$name"
  if [[ -f $d/ok && ! -f $d/wrong ]]; then
    # The replay of the record, outside the namespaces, prints the host's trace.
    if timeout -k 5 60 "$game_bin" --headless --seed $seed --trace --frames $frames --input "$d/host.keys" \
        >"$d/replay.trace" 2>/dev/null && cmp -s "$d/host.trace" "$d/replay.trace"; then
      watched=""
      [[ -f $d/watch.err ]] && watched=", watcher: $(grep -m1 '^online:' "$d/watch.err" | cut -d' ' -f2-)"
      echo "ok $name: path=$(cat "$d/path"), host $(grep '^online:' "$d/host.err" | cut -d' ' -f3-5)$watched"
      continue
    fi
    echo "the replay of the record differs from the host's trace" >"$d/wrong"
  fi
  echo "FAIL $name: $(cat "$d/wrong" 2>/dev/null)" >&2
  for side in host join watch; do echo "--- $side" >&2; cat "$d/$side.err" >&2 2>/dev/null || true; done
  failures=$((failures + 1))
done
if ((failures)); then
  echo "--- lobby" >&2
  cat "$work/lobby.log" >&2
  echo "$failures case(s) failed" >&2
  exit 1
fi
