#!/usr/bin/env bash
# Two pages in headless Chromium, served by hollowdrawn-lobby on loopback,
# meet by room code and play a scripted match over a WebRTC data channel:
# the two traces agree with each other and with the native game's run of
# the host page's record; both name the direct path. A page opened with the
# link a host page offers joins it the same; a waiting host page shows that
# link; the menu's WATCH goes where --watch goes. Then a page and a native
# game by the same codes, each as host, and watchers of each kind: the
# lobby carries the page's side, and both name the relayed path.
#
#   web_online.sh GAME LOBBY ASSETS FIXTURES SITE
#   WEB_ONLINE_SHOT=PNG keeps the photograph of the waiting host page there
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
lobby_port=$(free_port)
http_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$lobby" --bind 127.0.0.1 --port "$lobby_port" --web "$work/site" --http-port "$http_port" 2>"$work/lobby.log" &
pids+=($!)
for _ in $(seq 300); do grep -qs "serving .* on $http_port" "$work/lobby.log" && break; sleep 0.1; done
grep -q "serving .* on $http_port" "$work/lobby.log" || { echo "the lobby did not serve: $(cat "$work/lobby.log")"; exit 1; }

query() { python3 -c 'import sys, urllib.parse as u; print("&".join("arg=" + u.quote(a, safe="") for a in sys.argv[1:]))' "$@"; }
common=(--headless --trace --stats --frames "$frames")
# pages NAME [EXTRA...]: a host page and a joining page, their lines in
# $work/NAME/; $expected is the host's ending line the run is for, $joining
# the joining page's query if not --join's (web_online.mjs). On this
# busy machine a page's data channel now and then goes quiet for longer
# than the match's 5 s watchdog, and both pages say CONNECTION LOST where
# nothing called for it: such a run is told and run again, five times at most.
pages() {
  local name=$1 attempt
  shift
  for attempt in 1 2 3 4 5; do
    rm -rf "${work:?}/$name"
    mkdir -p "$work/$name"
    timeout -k 5 400 node --experimental-websocket "$here/web_online.mjs" "http://127.0.0.1:$http_port" "$work/$name" 300 \
      "$(query "${common[@]}" --host --seed "$seed" --input red.keys --record /tmp/host.keys)" \
      "${joining:-$(query "${common[@]}" --join CODE --input blue.keys)}" "$@" &
    pids+=($!)
    wait "${pids[-1]}" || complain "$name: the pages did not finish: $(tail -n 3 "$work/$name/host.err" "$work/$name/join.err")"
    grep -qx 'hollowdrawn: CONNECTION LOST' "$work/$name/host.err" || return 0
    [[ $expected != 'hollowdrawn: CONNECTION LOST' ]] || ! grep -q '^web_online: fault' "$work/$name/join.err" || return 0
    echo "$name: the link went quiet on its own at $(tail -n 1 "$work/$name/host.out") (attempt $attempt)"
  done
}
figure_of() { grep '^online:' "$work/$1.err" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

expected='' pages match "host:/tmp/host.keys:$work/host.keys"
for side in host join; do
  [[ $(figure_of "match/$side" path) == direct ]] || complain "$side: path=$(figure_of "match/$side" path), not direct"
  grep -q '^online:' "$work/match/$side.err" && echo "$side: $(grep '^online:' "$work/match/$side.err")"
done
[[ $(tail -n 1 "$work/match/host.out") == "$((frames - 1)) exit 0" ]] || complain "host: $(tail -n 1 "$work/match/host.out"): $(grep "^hollowdrawn: [A-Z]" "$work/match/host.err" | tail -n 1)"
cmp -s "$work/match/host.out" "$work/match/join.out" ||
  { complain "the two pages' traces differ:"; diff "$work/match/host.out" "$work/match/join.out" | head -n 20 || true; }
if [[ -s $work/host.keys ]]; then
  (cd "$assets" && "$game" --headless --seed "$seed" --trace --frames "$frames" --input "$work/host.keys") \
    >"$work/native.out" 2>/dev/null || complain "the native game could not replay the host page's record"
  cmp -s "$work/match/host.out" "$work/native.out" ||
    { complain "the native game plays the host page's record otherwise:"; diff "$work/match/host.out" "$work/native.out" | head -n 20 || true; }
else
  complain "the host page wrote no record"
fi
[[ $fail -ne 0 ]] || echo "two pages by room code: $(($(wc -l <"$work/match/host.out") - 1)) trace lines alike, and as the native game"

# The same match, the joining page opened with the link the host page shows
# (the script's switches after it): the same trace, and the link gone while
# the match is on.
expected='' joining="LINK&$(query "${common[@]}" --input blue.keys)" pages link
code=$(sed -n 's/^hollowdrawn: room code //p' "$work/link/host.err")
offered=$(sed -n 's/^web_online: link //p' "$work/link/host.err")
if [[ $offered != "http://127.0.0.1:$http_port/index.html?join=$code" ]]; then
  complain "the host page of room $code offered the link '$offered'"
elif ! cmp -s "$work/match/host.out" "$work/link/join.out" || ! cmp -s "$work/match/host.out" "$work/link/host.out"; then
  complain "the pages a link joined differ from the match by code:"
  diff "$work/match/host.out" "$work/link/join.out" | head -n 20 || true
elif ! grep -qx 'web_online: the link went once the match was on' "$work/link/host.err"; then
  complain "the host page's link stayed while the match was on"
else
  echo "a page opened with the host page's link $offered: the same $(($(wc -l <"$work/link/join.out") - 1)) trace lines"
fi

# Windowed pages from the lobby: a host waiting shows its code's link (Copy
# link copies it, or selects it where the clipboard refuses), photographed;
# WATCH in the menu, a code typed, says what --watch CODE says.
link_box="(async () => { const t = document.getElementById('join-link-text');
  document.getElementById('copy-join-link').click(); await new Promise((r) => setTimeout(r, 500));
  const copied = !document.getElementById('join-link-copied').hidden;
  const selected = document.activeElement === t && t.selectionStart === 0 && t.selectionEnd === t.value.length;
  return [document.getElementById('join-link').hidden ? 'hidden' : 'shown', t.value, copied || selected ? 'copyable' : 'stuck'].join(' '); })()"
{
  printf 'waiting\t%s\t--until\t^hollowdrawn: room code \t--linger\t1500\t--page-shot\t%s\t--eval\t%s\t--seconds\t120\n' \
    "$(query --host)" "$work/waiting.png" "$(tr '\n' ' ' <<<"$link_box")"
  printf 'watch-menu\t\t--keys\tEnter,ArrowDown,ArrowDown,ArrowDown,ArrowDown,Enter,KeyW,KeyA,KeyT,KeyC,KeyH,KeyB,Enter\t--until\t^hollowdrawn: \t--seconds\t120\n'
  printf 'watch-switch\t%s\t--until\t^hollowdrawn: \t--seconds\t120\n' "$(query --watch WATCHB)"
} >"$work/plan"
node --experimental-websocket "$here/web_page.mjs" "http://127.0.0.1:$http_port" --plan "$work/plan" || true
code=$(sed -n 's/^hollowdrawn: room code //p' "$work/waiting.err")
said=$(sed -n 's/^eval: "\(.*\)"$/\1/p' "$work/waiting.err")
if [[ -n $code && $said == "shown http://127.0.0.1:$http_port/index.html?join=$code copyable" ]]; then
  echo "a host page waiting with room code $code: its link shown and copyable"
else
  complain "a host page waiting with room code '$code': the link box said '$said'"
fi
[[ -z ${WEB_ONLINE_SHOT:-} || ! -s $work/waiting.png ]] || cp "$work/waiting.png" "$WEB_ONLINE_SHOT"
watch_line() { grep -m1 '^hollowdrawn: ' "$work/$1.err"; }
if [[ -n $(watch_line watch-switch) && $(watch_line watch-menu) == "$(watch_line watch-switch)" ]]; then
  echo "WATCH in a page's menu: as --watch, '$(watch_line watch-menu)'"
else
  complain "WATCH in a page's menu: '$(watch_line watch-menu)', --watch: '$(watch_line watch-switch)'"
fi

# native NAME ARGS...: a headless native game through the lobby, its lines in $work/NAME.out and .err.
native() {
  local name=$1
  shift
  (cd "$assets" && exec timeout -k 5 300 "$game" --lobby "127.0.0.1:$lobby_port" "${common[@]}" "$@") \
    >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
}
code_of() {
  wait_for "$work/$1.err" '^hollowdrawn: room code ' 600 || complain "$1 printed no room code: $(tail -n 3 "$work/$1.err")"
  sed -n 's/^hollowdrawn: room code \([2-9A-HJ-NP-Z]\{6\}\)$/\1/p' "$work/$1.err"
}
# page_alone DIR QUERY: one page in a browser of its own, the host if QUERY hosts, else the
# joiner (or watcher), whose QUERY has the code already.
page_alone() {
  mkdir -p "$work/$1"
  if [[ $2 == *--host* ]]; then
    set -- "$1" "$2" - only:host
  else
    echo given >"$work/$1/code"
    set -- "$1" - "$2" only:join
  fi
  timeout -k 5 400 node --experimental-websocket "$here/web_online.mjs" "http://127.0.0.1:$http_port" "$work/$1" 300 "${@:2}" &
  pids+=($!)
}
# watched NAME HOST WATCHER: the watcher's lines are the host's from its first frame on (one
# that came late starts from a recent confirmed frame).
watched() {
  if python3 -c 'import sys; h, w = (open(f).read().splitlines() for f in sys.argv[1:]); sys.exit(not (len(w) > 100 and h[-len(w):] == w))' \
    "$work/$2.out" "$work/$3.out"; then
    echo "$1: its $(($(wc -l <"$work/$3.out") - 1)) trace lines are the host's"
  else
    complain "$1: the watcher's trace is not the host's: $(tail -n 2 "$work/$3.out" "$work/$3.err")"
  fi
}
# same_match NAME A B: both ended well on the relayed path with equal traces.
same_match() {
  local side
  for side in "$2" "$3"; do
    [[ $(figure_of "$side" path) == relayed ]] || complain "$1: $side: path=$(figure_of "$side" path), not relayed"
    [[ $(tail -n 1 "$work/$side.out") == "$((frames - 1)) exit 0" ]] ||
      complain "$1: $side: $(tail -n 1 "$work/$side.out"): $(grep '^hollowdrawn: [A-Z]' "$work/$side.err" | tail -n 1)"
  done
  cmp -s "$work/$2.out" "$work/$3.out" || { complain "$1: the traces differ:"; diff "$work/$2.out" "$work/$3.out" | head -n 10 || true; }
  [[ $fail -ne 0 ]] || echo "$1: $(($(wc -l <"$work/$2.out") - 1)) trace lines alike; $(grep '^online:' "$work/$2.err")"
}

native native_host --host="$(free_port)" --no-announce --seed "$seed" --input "$fixtures/online_red.keys"
page_alone page_joins "$(query "${common[@]}" --join "$(code_of native_host)" --input blue.keys)"
wait "${pids[-1]}" || complain "the joining page did not finish: $(tail -n 3 "$work/page_joins/join.err")"
wait "${pids[-2]}" || true
same_match "a page joins a native game" native_host page_joins/join

page_alone page_hosts "$(query "${common[@]}" --host --seed "$seed" --input red.keys)"
native native_joins --join "$(code_of page_hosts/host)" --input "$fixtures/online_blue.keys"
wait "${pids[-1]}" || true
wait "${pids[-2]}" || complain "the hosting page did not finish: $(tail -n 3 "$work/page_hosts/host.err")"
same_match "a native game joins a page" page_hosts/host native_joins

# A page watches a native match from its start: its trace is the host's.
native watched_host --host="$(free_port)" --no-announce --seed "$seed" --input "$fixtures/online_red.keys"
page_alone page_watches "$(query "${common[@]}" --watch "$(code_of watched_host)")"
wait_for "$work/lobby.log" "comes to watch" 600 || complain "the page did not come to watch"
native watched_joiner --join "$(code_of watched_host)" --input "$fixtures/online_blue.keys"
for pid in "${pids[@]: -3}"; do wait "$pid" || true; done
watched "a page watches a native match" watched_host page_watches/join

# A page's match has its watchers come through the lobby: a page's frames
# passed on between the two WebSockets, a native game's through a bridge.
page_alone watched_page "$(query "${common[@]}" --host --seed "$seed" --input red.keys)"
watched_code=$(code_of watched_page/host)
page_alone page_watches_page "$(query "${common[@]}" --watch "$watched_code")"
native native_watches_page --watch "$watched_code"
for _ in $(seq 600); do (($(grep -c "comes to watch a browser" "$work/lobby.log") >= 2)) && break; sleep 0.1; done
native page_opponent --join "$watched_code" --input "$fixtures/online_blue.keys"
for pid in "${pids[@]: -4}"; do wait "$pid" || true; done
same_match "a native game joins a watched page" watched_page/host page_opponent
watched "a page watches a page's match" watched_page/host page_watches_page/join
watched "a native game watches a page's match" watched_page/host native_watches_page

# A joining page that misbehaves 3 s into the match: the host's one line on
# stderr and its exit code, as natively.
# Bytes that are no message are counted, and the match goes on.
faults=(
  "too-long|hollowdrawnRtc.send(new Uint8Array(4096), false)|hollowdrawn: THE OTHER GAME SENT SOMETHING THIS ONE CANNOT READ|1"
  "text|hollowdrawnRtc.send('hello', true)|hollowdrawn: THE OTHER GAME SENT SOMETHING THIS ONE CANNOT READ|1"
  "vanishes|location.replace('about:blank')|hollowdrawn: CONNECTION LOST|1"
  "garbage|hollowdrawnRtc.send(new Uint8Array([255, 0, 7, 7, 7]), false)||0"
)
for entry in "${faults[@]}"; do
  IFS='|' read -r name expression said code <<<"$entry"
  expected=$said pages "$name" "fault:3:$expression"
  exit_line=$(tail -n 1 "$work/$name/host.out")
  ending=$(grep -E '^hollowdrawn: [A-Z ]+$' "$work/$name/host.err" | grep -v 'OPPONENT LEFT' || true)
  if [[ $ending == "$said" && $exit_line =~ ^[0-9]+\ exit\ $code$ ]]; then
    echo "a joining page that $name: the host says '${said:-nothing}' and ends with '$exit_line'"
  else
    complain "a joining page that $name: the host said '$ending' and '$exit_line'"
  fi
done
[[ $(figure_of garbage/host malformed) -ge 1 ]] || complain "garbage: the host counted no malformed message"
exit $fail
