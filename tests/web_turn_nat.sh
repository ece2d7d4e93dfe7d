#!/usr/bin/env bash
# Two pages, each in headless Chromium in a home of its own behind a router
# that picks a new port for every destination and drops what arrives unasked,
# cannot reach each other directly: they meet by room code through the lobby
# and play the scripted match through the TURN relay of Debian's coturn,
# beside the lobby on the "internet", with the credentials the lobby handed
# each page. The two traces agree, and both name the relayed path.
#
#   web_turn_nat.sh LOBBY FIXTURES SITE
set -euo pipefail
lobby_bin=$(realpath "$1")
fixtures=$(realpath "$2")
site=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/nat_homes.sh
source "$here/nat_homes.sh"
command -v turnserver >/dev/null || skip "coturn's turnserver is not installed"
fail=0
complain() { echo "$*"; fail=1; }
frames=1200
http_port=8080
turn="$lobby_ip:3478"

mkdir "$work/site" "$work/home"
# The internet has a route for every address: what coturn relays to a home's
# private address goes nowhere, as it would out there (into a namespace that
# forwards nothing). With no route at all its send fails, and coturn ends
# that allocation.
space void
ip -n "${p}inet" link add sink type veth peer name drain netns "${p}void"
ip -n "${p}void" link set drain up
ip -n "${p}inet" link set sink arp off up
ip -n "${p}inet" route add default dev sink
cp "$site"/index.* "$work/site/"
grep -v '^#' "$fixtures/online_red.keys" >"$work/site/red.keys"
grep -v '^#' "$fixtures/online_blue.keys" >"$work/site/blue.keys"
# The secret lives in this run's folder alone, and is checked for in no log but the test's own.
secret=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
echo "$secret" >"$work/turn.secret"
cat >"$work/turnserver.conf" <<CONF
listening-ip=$lobby_ip
relay-ip=$lobby_ip
listening-port=3478
min-port=50000
max-port=50200
use-auth-secret
static-auth-secret=$secret
realm=hollowdrawn.test
fingerprint
no-tls
no-dtls
no-tcp-relay
no-cli
userdb=$work/turndb
pidfile=$work/turnserver.pid
log-file=$work/turnserver.log
simple-log
CONF
ip netns exec "${p}inet" turnserver -c "$work/turnserver.conf" >/dev/null 2>&1 &
pids+=($!)
ip netns exec "${p}inet" "$lobby_bin" --bind "$lobby_ip" --port 27726 --web "$work/site" --http-port "$http_port" \
  --ice-server "stun:$turn" --ice-server "turn:$turn?transport=udp" --turn-secret-file "$work/turn.secret" \
  2>"$work/lobby.log" &
pids+=($!)
for _ in $(seq 300); do
  grep -qs "serving .* on $http_port" "$work/lobby.log" && inside inet ss -lun | grep -q "$turn" && break
  sleep 0.1
done
grep -q "serving .* on $http_port" "$work/lobby.log" || { echo "the lobby did not serve: $(cat "$work/lobby.log")"; exit 1; }
inside inet ss -lun | grep -q "$turn" || { echo "coturn did not listen: $(tail -n 5 "$work/turnserver.log"*)"; exit 1; }

query() { python3 -c 'import sys, urllib.parse as u; print("&".join("arg=" + u.quote(a, safe="") for a in sys.argv[1:]))' "$@"; }
common=(--headless --trace --stats --frames "$frames")
host_query=$(query "${common[@]}" --host --seed 11 --input red.keys)
join_query=$(query "${common[@]}" --join CODE --input blue.keys)
# page HOME ROLE: that page alone in a browser of its own in that home.
page() {
  HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home TMPDIR=$work/home \
    timeout -k 5 300 ip netns exec "$p$1" node --experimental-websocket "$here/web_online.mjs" \
    "http://$lobby_ip:$http_port" "$work/run" 240 "$host_query" "$join_query" "only:$2"
}
# As in web_online.sh, a link that goes quiet on this busy machine is told
# and the match played again, three times at most.
for attempt in 1 2 3; do
  rm -rf "$work/run"
  mkdir "$work/run"
  page b3 host &
  host_pid=$!
  pids+=("$host_pid")
  page b4 join &
  join_pid=$!
  pids+=("$join_pid")
  wait "$host_pid" || complain "host: the page did not finish: $(tail -n 3 "$work/run/host.err")"
  wait "$join_pid" || complain "join: the page did not finish: $(tail -n 3 "$work/run/join.err")"
  grep -qx 'hollowdrawn: CONNECTION LOST' "$work/run/host.err" "$work/run/join.err" || break
  echo "the link went quiet on its own (attempt $attempt)"
done
for side in host join; do
  path=$(grep '^online:' "$work/run/$side.err" | tr ' ' '\n' | sed -n 's/^path=//p')
  [[ $path == relayed ]] || complain "$side: path=$path, not relayed"
  grep '^online:' "$work/run/$side.err" | sed "s/^/$side: /" || true
done
[[ $(tail -n 1 "$work/run/host.out") == "$((frames - 1)) exit 0" ]] ||
  complain "host: $(tail -n 1 "$work/run/host.out"): $(grep "^hollowdrawn: [A-Z]" "$work/run/host.err" | tail -n 1)"
cmp -s "$work/run/host.out" "$work/run/join.out" ||
  { complain "the two pages' traces differ:"; diff "$work/run/host.out" "$work/run/join.out" | head -n 20 || true; }
grep -q "$secret" "$work/lobby.log" "$work"/run/*.err && complain "the TURN secret reached a log"
if [[ $fail -ne 0 ]]; then
  tail -n 20 "$work/lobby.log" "$work/turnserver.log" "$work"/run/*.err 2>/dev/null || true
else
  echo "two pages behind port-randomising routers, through the TURN relay: $(($(wc -l <"$work/run/host.out") - 1)) trace lines alike"
fi
exit $fail
