#!/usr/bin/env bash
# Two headless machines play on loopback while two headless watchers watch:
# one from the start, one that comes in late. The joiner and the first
# watcher each reach the host through their own link simulator (with the
# link_sim options given after --). The players' traces must agree, the
# first watcher's must be the host's line for line, and the late one's must
# be the host's from its first printed frame on; each watcher says `online:`
# with the players' figures.
#
#   online_watch.sh GAME LINK_SIM ASSETS FIXTURES [-- link_sim options...]
set -euo pipefail
game=$1 sim=$2 assets=$3 fixtures=$4
shift 4
[[ "${1:-}" != "--" ]] || shift
export SDL_AUDIODRIVER=dummy
# shellcheck source=tests/online_common.sh
source "$(dirname "$0")/online_common.sh"
frames=1200 seed=11
host_port=$(free_port)
join_link=$(free_port)
watch_link=$(free_port)

cd "$assets"
links=()
for link in "$join_link" "$watch_link"; do
  "$sim" --listen "$link" --to "$host_port" --seconds 100 "$@" 2>>"$work/link.err" &
  links+=($!)
done
pids+=("${links[@]}")
run() {  # run NAME ARGS...: a headless game in the background, its id in $last
  local name=$1; shift
  timeout -k 5 90 "$game" --headless --trace --stats --frames "$frames" "$@" >"$work/$name.trace" 2>"$work/$name.err" &
  last=$!
  pids+=($last)
}
run host --host="$host_port" --no-announce --seed "$seed" --input "$fixtures/online_red.keys"
host=$last
sleep 0.3
run early --watch "127.0.0.1:$watch_link"
early=$last
sleep 0.3
run join --join "127.0.0.1:$join_link" --input "$fixtures/online_blue.keys"
joiner=$last
# Late: a good way into the match (the pictures and sounds take a moment).
sleep 7
run late --watch "127.0.0.1:$host_port"
late=$last

fail=0
complain() { echo "$*"; fail=1; }
for name in host join early late; do
  pid_var=$name; [[ $name == join ]] && pid_var=joiner
  code=0
  wait "${!pid_var}" || code=$?
  [[ $code -eq 0 ]] || complain "$name exit $code: $(cat "$work/$name.err")"
done
kill "${links[@]}" 2>/dev/null || true
wait "${links[@]}" 2>/dev/null || true

if ! diff <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >"$work/diff"; then
  complain "the two players' traces differ:"; head -n 20 "$work/diff"
fi
if ! diff "$work/host.trace" "$work/early.trace" >"$work/diff"; then
  complain "the watcher from the start differs from the host:"; head -n 20 "$work/diff"
fi
first=$(head -n 1 "$work/late.trace" | cut -d ' ' -f 1)
if ! diff <(awk -v f="$first" '$1 >= f' "$work/host.trace") "$work/late.trace" >"$work/diff"; then
  complain "the late watcher differs from the host from frame $first on:"; head -n 20 "$work/diff"
fi
for name in early late; do
  online_line_ok "$name" || complain "$name: no online line of the fixed shape: $(grep '^online:' "$work/$name.err")"
  [[ "$(figure $name delay)" == "$(figure host delay)" ]] || complain "$name: the match's delay is not the players'"
done
[[ "$(figure early first_frame)" == 0 ]] || complain "the early watcher started at frame $(figure early first_frame)"
(($(figure late first_frame) > 0)) || complain "the late watcher started from the beginning"

echo "links ($*): $(tr '\n' ' ' <"$work/link.err")"
for name in host join early late; do echo "$name: $(grep '^online:' "$work/$name.err")"; done
echo "late watcher from frame $(figure late first_frame), first line at frame $first; host trace $(wc -l <"$work/host.trace") lines"
exit $fail
