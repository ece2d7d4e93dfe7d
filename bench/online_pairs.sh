#!/usr/bin/env bash
# Online play's figures for each pair of players, meeting by room code
# through hollowdrawn-lobby, on a clean link and on a lossy one. Three
# network namespaces: the lobby's, holding a bridge at 10.77.0.1, and two
# homes, A (10.77.0.2, the host) and B (10.77.0.3, the joiner), each on
# the bridge by a link of its own. The lossy link delays what a home sends
# by 60 +- 20 ms and loses 5% of it, so each way between the two homes sees
# that once; it is bench/tap_wire.py, since this kernel may have no netem.
# The pairs: two native games (--headless), two pages each in a headless
# Chromium of its own inside its home (tests/web_online.mjs with one page),
# and a page with a native game, each way round; a pairing the lobby does
# not make yet is skipped with one line. Each match plays the online tests'
# key scripts for FRAMES frames (default 2600, their whole match; the online
# tests play the first 1200). A table row per side: path, input delay,
# median round trip, rollbacks and stalled frames a minute of play, frames
# run again, frames run; and whether the two traces agree.
#
#   bench/online_pairs.sh [frames]
#
# As root. BENCH_BUILD=DIR takes the game and the lobby from DIR (default
# build/, made by the default preset); BENCH_SITE=DIR the page (default
# build-web/, made by tools/web.sh when missing); BENCH_PAIRS="page-page ..."
# plays only those pairs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-2600}
[[ $frames =~ ^[1-9][0-9]*$ ]] || { echo "online_pairs.sh: frames must be a positive number, not '$frames'" >&2; exit 2; }
build=$(realpath "${BENCH_BUILD:-$root/build}")
game=$build/hollowdrawn
lobby=$build/lobby/hollowdrawn-lobby
[[ -x $game && -x $lobby ]] || { echo "online_pairs.sh: no game or lobby in $build (cmake --preset default)" >&2; exit 2; }
site=${BENCH_SITE:-$root/build-web}
[[ -f $site/index.html ]] || "$root/tools/web.sh"
site=$(realpath "$site")
fixtures=$root/tests/fixtures
p="hdp$$"  # this run's namespaces
# shellcheck source=tests/netns.sh
source "$root/tests/netns.sh"
trap 'exit 1' INT TERM HUP PIPE
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export TMPDIR=$work  # the browsers' profiles go with the rest
cd "$root/assets"

seed=11
lobby_ip=10.77.0.1
lobby_port=27726
http_port=8080
# A match's backstop: its frames on the real clock, thrice, and the meeting.
match_seconds=$((frames * 17 * 3 / 1000 + 90))
lossy=(--delay 60 --jitter 20 --loss 0.05)

space lobby || skip "cannot make a network namespace here"
ip -n "${p}lobby" link add lan type bridge
ip -n "${p}lobby" addr add $lobby_ip/24 dev lan
ip -n "${p}lobby" link set lan up
space a
space b
declare -A address=([a]=10.77.0.2 [b]=10.77.0.3)
declare -A seeds=([a]=1 [b]=2)  # each wire loses and jitters the same way every run
declare -A wires=()

# plug HOME clean|lossy: the home's link to the bridge, the old one removed.
plug() {
  local home=$1 kind=$2 ns=$p$1
  if [[ -n ${wires[$home]:-} ]]; then kill "${wires[$home]}" 2>/dev/null || true; wait "${wires[$home]}" 2>/dev/null || true; fi
  ip -n "$ns" link del eth0 2>/dev/null || true
  if [[ $kind == clean ]]; then
    ip -n "${p}lobby" link add "to$home" type veth peer name eth0 netns "$ns"
  else
    ip netns exec "${p}lobby" python3 "$root/bench/tap_wire.py" eth0 "to$home" "${lossy[@]}" --seed "${seeds[$home]}" \
      --seconds 3600 >"$work/wire$home" &
    wires[$home]=$!
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/wire$home ]] && break; sleep 0.05; done
    [[ -s $work/wire$home ]] || { echo "the wire for home $home did not start" >&2; exit 1; }
    ip -n "${p}lobby" link set eth0 netns "$ns"
  fi
  ip -n "${p}lobby" link set "to$home" master lan
  ip -n "${p}lobby" link set "to$home" up
  ip -n "$ns" addr add "${address[$home]}/24" dev eth0
  ip -n "$ns" link set eth0 up
  # A browser offers only the address of its default route to a page.
  ip -n "$ns" route add default via $lobby_ip
}

# The lobby, started afresh for each link so that no allowance carries over.
lobby_pid=
start_lobby() {
  if [[ -n $lobby_pid ]]; then kill "$lobby_pid" 2>/dev/null || true; wait "$lobby_pid" 2>/dev/null || true; fi
  : >"$work/lobby.log"
  ip netns exec "${p}lobby" "$lobby" --port $lobby_port --web "$work/site" --http-port $http_port 2>>"$work/lobby.log" &
  lobby_pid=$!
  pids+=("$lobby_pid")
  for _ in $(seq 300); do grep -qs "serving .* on $http_port" "$work/lobby.log" && return 0; sleep 0.1; done
  echo "the lobby did not start: $(cat "$work/lobby.log")" >&2
  exit 1
}

# The lobby serves only what lies inside its folder: the page and the scripts.
mkdir "$work/site"
cp "$site"/index.* "$work/site/"
grep -v '^#' "$fixtures/online_red.keys" >"$work/site/red.keys"
grep -v '^#' "$fixtures/online_blue.keys" >"$work/site/blue.keys"
query() { python3 -c 'import sys, urllib.parse as u; print("&".join("arg=" + u.quote(a, safe="") for a in sys.argv[1:]))' "$@"; }
common=(--headless --trace --stats --frames "$frames")

# start_side ROLE KIND HOME DIR [CODE]: a host (red) or a joiner (blue), a
# native game or a page, in that home, its lines in DIR/ROLE.out and .err;
# its pid in $side_pid.
start_side() {
  local role=$1 kind=$2 home=$3 dir=$4 code=${5:-}
  local meet=(--host --seed "$seed") keys=red
  [[ $role == join ]] && meet=(--join "$code") keys=blue
  if [[ $kind == native ]]; then
    [[ $role == host ]] && meet+=(--no-announce)
    timeout -k 5 $match_seconds ip netns exec "$p$home" "$game" "${common[@]}" "${meet[@]}" --lobby "$lobby_ip:$lobby_port" \
      --input "$work/site/$keys.keys" >"$dir/$role.out" 2>"$dir/$role.err" &
  else
    local queries=("$(query "${common[@]}" "${meet[@]}" --input $keys.keys)" - only:host)
    # A page alone joins once it finds the code in DIR/code; its query has it already.
    if [[ $role == join ]]; then
      queries=(- "${queries[0]}" only:join)
      echo "$code" >"$dir/code"
    fi
    timeout -k 5 $((match_seconds + 30)) ip netns exec "$p$home" node --experimental-websocket "$root/tests/web_online.mjs" \
      "http://$lobby_ip:$http_port" "$dir" $match_seconds "${queries[@]}" >"$dir/$role.driver" 2>&1 &
  fi
  side_pid=$!
  pids+=("$side_pid")
}

# room_code DIR: the host's code, once it has printed it.
room_code() {
  for _ in $(seq 600); do
    sed -n 's/^hollowdrawn: room code \([2-9A-HJ-NP-Z]\{6\}\)$/\1/p' "$1/host.err" 2>/dev/null | grep . && return 0
    sleep 0.1
  done
  return 1
}

# Why a side's run is a pairing the lobby does not make yet: a page told a
# game's room is not for it, a game told a page's code is no room.
refusal() { grep -ishE 'native-room|room is a game.s|no room has that code' "$1/join.err" "$1/join.driver" 2>/dev/null | head -n 1 || true; }

# match PAIR LINK: one match; table rows go to $work/rows.
match() {
  local pair=$1 link=$2 dir=$work/$1-$2
  local host_kind=${pair%%-*} join_kind=${pair#*-}
  mkdir "$dir"
  start_side host "$host_kind" a "$dir"
  local host=$side_pid code
  code=$(room_code "$dir") || { echo "$pair $link: the host printed no room code: $(tail -n 2 "$dir/host.err" "$dir/host.driver" 2>/dev/null)"; kill "$host" 2>/dev/null; return 0; }
  start_side join "$join_kind" b "$dir" "$code"
  local joiner=$side_pid
  # A refused page waits for nothing; its refusal ends the match here.
  while kill -0 "$joiner" 2>/dev/null; do
    [[ -n $(refusal "$dir") ]] && break
    sleep 0.2
  done
  local said
  said=$(refusal "$dir")
  if [[ -n $said ]]; then
    kill "$joiner" "$host" 2>/dev/null || true
    wait "$joiner" "$host" 2>/dev/null || true
    echo "$pair $link: skipped, the lobby does not pair these yet: $said"
    return 0
  fi
  wait "$joiner" || true
  wait "$host" || true
  for role in host join; do row "$pair" "$link" "$role" "$dir/$role.err" >>"$work/rows"; done
  echo "$pair $link: $(compare "$dir/host.out" "$dir/join.out")"
}

# compare HOST_TRACE JOIN_TRACE: whether the traces agree up to the exit line.
compare() {
  local a=$1 b=$2
  if [[ ! -s $a || ! -s $b ]]; then
    echo "no trace from the$([[ -s $a ]] || echo " host")$([[ -s $b ]] || echo " joiner"); their last words:"
    tail -n 3 "${a%.out}".{err,driver} "${b%.out}".{err,driver} 2>/dev/null | sed 's/^/  /'
    return 0
  fi
  if diff -q <(head -n -1 "$a") <(head -n -1 "$b") >/dev/null; then
    echo "traces equal ($(($(wc -l <"$a") - 1)) lines before the exit lines; host '$(tail -n 1 "$a")', joiner '$(tail -n 1 "$b")')"
  else
    paste -d '\n' <(head -n -1 "$a") <(head -n -1 "$b") | awk 'NR % 2 { h = $0; next } h != $0 { printf "traces differ first at line %d: host \"%s\", joiner \"%s\"\n", NR / 2, h, $0; exit }'
    cmp -s <(head -n -1 "$a") <(head -n -1 "$b") || [[ $(wc -l <"$a") -eq $(wc -l <"$b") ]] ||
      echo "  (host $(wc -l <"$a") lines, joiner $(wc -l <"$b"))"
  fi
}

# row PAIR LINK SIDE FILE: a table row from a side's online line.
row() {
  awk -v pair="$1" -v link="$2" -v side="$3" '
    function value(key,   i, kv) {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == key) return kv[2] }
      return "?"
    }
    /^online:/ {
      minutes = value("frames") * 17 / 60000
      printf "| %s | %s | %s | %s | %s | %s | %.1f | %.1f | %s | %s |\n", pair, link, side, value("path"), value("delay"),
        value("rtt_ms"), (minutes > 0 ? value("rollbacks") / minutes : 0), (minutes > 0 ? value("stalls") / minutes : 0),
        value("rerun_frames"), value("frames")
      found = 1
    }
    END { if (!found) printf "| %s | %s | %s | no online line |||||||\n", pair, link, side }' "$4"
}

read -ra pairs <<<"${BENCH_PAIRS:-native-native page-page page-native native-page}"
: >"$work/rows"
for link in ${BENCH_LINKS:-clean lossy}; do
  plug a "$link"
  plug b "$link"
  start_lobby
  for pair in "${pairs[@]}"; do match "$pair" "$link"; done
done
# Ended here, not killed by the clean-up, whose kill the shell would report.
kill "$lobby_pid" "${wires[@]}" 2>/dev/null || true
wait "$lobby_pid" "${wires[@]}" 2>/dev/null || true
echo
echo "$frames frames a match, host in home A (red), joiner in home B (blue); lossy: each home sends with 60 +- 20 ms and 5% loss"
echo "| pair | link | side | path | delay | rtt_ms | rollbacks/min | stalls/min | rerun_frames | frames |"
echo "|---|---|---|---|---|---|---|---|---|---|"
cat "$work/rows"
