#!/usr/bin/env bash
# A watcher in a real window: two headless machines play on loopback while
# a window watches from the start; a few seconds in, Escape in that window
# leaves. The watcher must end at once and in order, its trace must be the
# host's up to the frame it left, and the players must play on to their
# last frame with equal traces.
set -euo pipefail
export SDL_AUDIODRIVER=dummy
# The X and GL libraries of a real window leave allocations behind at exit
# that are not ours; leaks are checked on the headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
frames=900

session() {
  cd "$assets"
  "$bin" -window --watch "127.0.0.1:$port" --trace >"$work/watch.trace" 2>"$work/watch.err" &
  local watcher=$! win=""
  for _ in $(seq 100); do
    win=$(xdotool search --all --pid "$watcher" --name '^HOLLOWDRAWN$' 2>/dev/null | head -n1) && [[ -n "$win" ]] && break
    sleep 0.1
  done
  [[ -n "$win" ]] || { echo "no watcher window"; kill $watcher; return 1; }
  xdotool mousemove 400 300
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 6
  date +%s.%N >"$work/escape.time"
  xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
  local code=0
  wait $watcher || code=$?
  date +%s.%N >"$work/left.time"
  echo "$code" >"$work/watch.code"
}
if [[ "${1:-}" == "--session" ]]; then
  bin=$2 assets=$3 work=$4 port=$5
  session
  exit
fi

bin=$1
assets=$2
# shellcheck source=tests/online_common.sh
source "$(dirname "$0")/online_common.sh"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
port=$(free_port)
fixtures="$(cd "$(dirname "$0")" && pwd)/fixtures"
cd "$assets"
timeout -k 5 60 "$bin" --headless --host="$port" --no-announce --seed 5 --trace --frames "$frames" --input "$fixtures/online_red.keys" \
  >"$work/host.trace" 2>"$work/host.err" &
host=$!
pids+=($host)
timeout -k 5 60 xvfb-run -a -s "-screen 0 800x600x24 -noreset" "$(cd "$(dirname "$0")" && pwd)/xvfb_watch.sh" --session "$bin" "$assets" "$work" "$port" &
viewer=$!
pids+=($viewer)
sleep 1
timeout -k 5 60 "$bin" --headless --join "127.0.0.1:$port" --trace --frames "$frames" --input "$fixtures/online_blue.keys" \
  >"$work/join.trace" 2>"$work/join.err" &
joiner=$!
pids+=($joiner)

fail=0
complain() { echo "$*"; fail=1; }
wait $viewer || complain "the window's session failed"
for name in host join; do
  code=0
  if [[ $name == host ]]; then wait $host || code=$?; else wait $joiner || code=$?; fi
  [[ $code -eq 0 ]] || complain "$name exit $code: $(cat "$work/$name.err")"
done
[[ "$(cat "$work/watch.code" 2>/dev/null)" == 0 ]] || complain "the watcher's exit: $(cat "$work/watch.code" 2>/dev/null) $(cat "$work/watch.err")"
took=$(awk '{ t[NR] = $1 } END { print t[2] - t[1] }' "$work/escape.time" "$work/left.time")
awk -v t="$took" 'BEGIN { exit !(t < 2) }' || complain "Escape took $took s to leave"
left=$(tail -n 1 "$work/watch.trace" | cut -d ' ' -f 1)
((left > 0)) || complain "the watcher saw no frame"
if ! diff <(awk -v f="$left" '$1 < f' "$work/host.trace") <(head -n -1 "$work/watch.trace" | awk -v f="$left" '$1 < f') >"$work/diff"; then
  complain "the watcher's trace differs from the host's:"; head -n 20 "$work/diff"
fi
(($(tail -n 1 "$work/host.trace" | cut -d ' ' -f 1) == frames - 1)) || complain "the host did not play on to its last frame"
if ! diff <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >"$work/diff"; then
  complain "the players' traces differ:"; head -n 20 "$work/diff"
fi
echo "the watcher left at frame $left, $took s after Escape; the players played on to frame $((frames - 1))"
exit $fail
