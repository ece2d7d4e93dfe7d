#!/usr/bin/env bash
# Two headless machines play a whole match through the link simulator on
# loopback: host (red) and joiner (blue) each from a key script. Both traces
# must agree line for line up to the exit line, both records must be the
# same, and the headless replay of the record with the host's seed must
# print the host's trace. Prints how much each side rolled back.
#
#   online_session.sh GAME LINK_SIM ASSETS FIXTURES [link_sim options...]
set -euo pipefail
game=$1 sim=$2 assets=$3 fixtures=$4
shift 4
export SDL_AUDIODRIVER=dummy
frames=2500
seed=11
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Two ports free a moment ago; a clash only fails this run.
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
host_port=$(free_port)
link_port=$(free_port)

cd "$assets"
"$sim" --listen "$link_port" --to "$host_port" --seconds 150 "$@" 2>"$work/link.err" &
pids+=($!)
timeout -k 5 120 "$game" --headless --host="$host_port" --seed "$seed" --trace --stats --frames "$frames" \
  --input "$fixtures/online_red.keys" --record "$work/host.keys" >"$work/host.trace" 2>"$work/host.err" &
host=$!
pids+=($host)
sleep 0.3
joined=0
timeout -k 5 120 "$game" --headless --join "127.0.0.1:$link_port" --trace --stats --frames "$frames" \
  --input "$fixtures/online_blue.keys" --record "$work/join.keys" >"$work/join.trace" 2>"$work/join.err" || joined=$?
hosted=0
wait "$host" || hosted=$?
kill "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true

fail=0
complain() { echo "$*"; fail=1; }
[[ $hosted -eq 0 ]] || complain "host exit $hosted: $(cat "$work/host.err")"
[[ $joined -eq 0 ]] || complain "joiner exit $joined: $(cat "$work/join.err")"
grep -q ' phase MatchOver ' "$work/host.trace" || complain "the match did not reach its result"
grep -q ' scene title$' "$work/host.trace" || complain "the match did not return to the title"
if ! diff <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >"$work/diff"; then
  complain "the two traces differ:"; head -n 20 "$work/diff"
fi
cmp -s "$work/host.keys" "$work/join.keys" || complain "the two records differ"
timeout -k 5 60 "$game" --headless --seed "$seed" --trace --frames "$frames" --input "$work/host.keys" \
  >"$work/replay.trace" 2>"$work/replay.err" || complain "the replay failed: $(cat "$work/replay.err")"
cmp -s "$work/host.trace" "$work/replay.trace" || { complain "the replay differs from the host:"; diff "$work/host.trace" "$work/replay.trace" | head -n 20; }

echo "link ($*): $(cat "$work/link.err")"
echo "host:   $(grep '^online:' "$work/host.err")"
echo "joiner: $(grep '^online:' "$work/join.err")"
echo "trace: $(wc -l <"$work/host.trace") lines over $frames frames"
exit $fail
