#!/usr/bin/env bash
# Two pages in headless Chromium, served by hollowdrawn-lobby on loopback,
# meet by room code and play a scripted match over a WebRTC data channel:
# the two traces agree with each other and with the native game's run of
# the host page's record; both name the direct path.
#
#   web_online.sh GAME LOBBY ASSETS FIXTURES SITE
set -euo pipefail
game=$(realpath "$1")
lobby=$(realpath "$2")
assets=$(realpath "$3")
fixtures=$(realpath "$4")
site=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/online_common.sh
source "$here/online_common.sh"
export SDL_AUDIODRIVER=dummy
fail=0
complain() { echo "$*"; fail=1; }
frames=1200
seed=11

# The lobby serves only what lies inside its folder: the page and the scripts, copied.
mkdir "$work/site"
cp "$site"/index.* "$work/site/"
grep -v '^#' "$fixtures/online_red.keys" >"$work/site/red.keys"
grep -v '^#' "$fixtures/online_blue.keys" >"$work/site/blue.keys"
http_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$lobby" --bind 127.0.0.1 --port "$(free_port)" --web "$work/site" --http-port "$http_port" 2>"$work/lobby.log" &
pids+=($!)
for _ in $(seq 300); do grep -qs "serving .* on $http_port" "$work/lobby.log" && break; sleep 0.1; done
grep -q "serving .* on $http_port" "$work/lobby.log" || { echo "the lobby did not serve: $(cat "$work/lobby.log")"; exit 1; }

query() { python3 -c 'import sys, urllib.parse as u; print("&".join("arg=" + u.quote(a, safe="") for a in sys.argv[1:]))' "$@"; }
common=(--headless --trace --stats --frames "$frames")
timeout -k 5 400 node --experimental-websocket "$here/web_online.mjs" "http://127.0.0.1:$http_port" "$work" 300 \
  "$(query "${common[@]}" --host --seed "$seed" --input red.keys --record /tmp/host.keys)" \
  "$(query "${common[@]}" --join CODE --input blue.keys)" "host:/tmp/host.keys:$work/host.keys" &
pids+=($!)
wait "${pids[-1]}" || complain "the pages did not both finish: $(tail -n 5 "$work/host.err" "$work/join.err")"

figure_of() { grep '^online:' "$work/$1.err" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
for side in host join; do
  [[ $(figure_of "$side" path) == direct ]] || complain "$side: path=$(figure_of "$side" path), not direct"
  grep -q '^online:' "$work/$side.err" && echo "$side: $(grep '^online:' "$work/$side.err")"
done
[[ $(tail -n 1 "$work/host.out") == "$((frames - 1)) exit 0" ]] || complain "host: $(tail -n 1 "$work/host.out")"
cmp -s "$work/host.out" "$work/join.out" || { complain "the two pages' traces differ:"; diff "$work/host.out" "$work/join.out" | head -n 20; }
if [[ -s $work/host.keys ]]; then
  (cd "$assets" && "$game" --headless --seed "$seed" --trace --frames "$frames" --input "$work/host.keys") \
    >"$work/native.out" 2>/dev/null || complain "the native game could not replay the host page's record"
  cmp -s "$work/host.out" "$work/native.out" ||
    { complain "the native game plays the host page's record otherwise:"; diff "$work/host.out" "$work/native.out" | head -n 20; }
else
  complain "the host page wrote no record"
fi
[[ $fail -eq 0 ]] && echo "two pages by room code: $(($(wc -l <"$work/host.out") - 1)) trace lines alike, and as the native game"
exit $fail
