#!/usr/bin/env bash
# Two headless machines play a whole match through the link simulator on
# loopback: host (red) and joiner (blue) each from a key script. Both traces
# must agree line for line up to the exit line, both records must be the
# same, and the headless replay of the record with the host's seed must
# print the host's trace. Prints how each side fared.
#
#   online_session.sh GAME LINK_SIM ASSETS FIXTURES [options] [-- link_sim options...]
#
#   --frames N          frames to play (default 2500)
#   --delay N           both players ask for N frames of input delay
#   --hold-joiner AT:S  stops the joiner AT seconds in for S seconds (SIGSTOP);
#                       afterwards both sides must roll back no deeper than
#                       when undisturbed
#   --fair-split        the two sides must run about as many frames again:
#                       time sync splits a lopsided link fairly
set -euo pipefail
game=$1 sim=$2 assets=$3 fixtures=$4
shift 4
frames=2500 delay=() hold="" fair=0
while (($#)); do
  case $1 in
    --frames) frames=$2; shift 2 ;;
    --delay) delay=(--delay "$2"); shift 2 ;;
    --hold-joiner) hold=$2; shift 2 ;;
    --fair-split) fair=1; shift ;;
    --) shift; break ;;
    *) echo "online_session.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
export SDL_AUDIODRIVER=dummy
seed=11
# shellcheck source=tests/online_common.sh
source "$(dirname "$0")/online_common.sh"
host_port=$(free_port)
link_port=$(free_port)

cd "$assets"
"$sim" --listen "$link_port" --to "$host_port" --seconds 150 "$@" 2>"$work/link.err" &
link=$!
pids+=($link)
timeout -k 5 120 "$game" --headless --host="$host_port" --no-announce --seed "$seed" --trace --stats --frames "$frames" "${delay[@]}" \
  --input "$fixtures/online_red.keys" --record "$work/host.keys" >"$work/host.trace" 2>"$work/host.err" &
host=$!
pids+=($host)
sleep 0.3
timeout -k 5 120 "$game" --headless --join "127.0.0.1:$link_port" --trace --stats --frames "$frames" "${delay[@]}" \
  --input "$fixtures/online_blue.keys" --record "$work/join.keys" >"$work/join.trace" 2>"$work/join.err" &
joiner=$!
pids+=($joiner)
if [[ -n "$hold" ]]; then
  sleep "${hold%%:*}"
  held=$(pgrep -P "$joiner")  # the game, under timeout
  pids+=($held)
  kill -STOP "$held"
  sleep "${hold##*:}"
  kill -CONT "$held"
fi
joined=0
wait "$joiner" || joined=$?
hosted=0
wait "$host" || hosted=$?
kill "$link" 2>/dev/null || true
wait "$link" 2>/dev/null || true

fail=0
complain() { echo "$*"; fail=1; }
[[ $hosted -eq 0 ]] || complain "host exit $hosted: $(cat "$work/host.err")"
[[ $joined -eq 0 ]] || complain "joiner exit $joined: $(cat "$work/join.err")"
if ((frames >= 2500)); then  # the key scripts play a whole match in that time
  grep -q ' phase MatchOver ' "$work/host.trace" || complain "the match did not reach its result"
  grep -q ' scene title$' "$work/host.trace" || complain "the match did not return to the title"
fi
if ! diff <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >"$work/diff"; then
  complain "the two traces differ:"; head -n 20 "$work/diff"
fi
cmp -s "$work/host.keys" "$work/join.keys" || complain "the two records differ"
timeout -k 5 60 "$game" --headless --seed "$seed" --trace --frames "$frames" --input "$work/host.keys" \
  >"$work/replay.trace" 2>"$work/replay.err" || complain "the replay failed: $(cat "$work/replay.err")"
cmp -s "$work/host.trace" "$work/replay.trace" || { complain "the replay differs from the host:"; diff "$work/host.trace" "$work/replay.trace" | head -n 20; }

# Loopback is this machine: lan.
for side in host join; do
  online_line_ok "$side" || complain "$side: no online line of the fixed shape: $(grep '^online:' "$work/$side.err")"
done
for side in host join; do
  [[ "$(figure $side delay)" == "$(figure host delay)" ]] || complain "the two sides play with different delays"
done
if [[ -n "$hold" ]]; then
  # Held up, the joiner comes back up to 8 frames behind: the host rolls
  # back that deep a few times while time sync closes the gap, then about as
  # often as undisturbed (a few dozen frames in 1500 on a busy loopback).
  # Time kept by a round trip still swollen from the hold-up leaves the two
  # sides frames apart for long, rolling back deep at every press.
  for side in host join; do
    again=$(figure $side rerun_frames)
    ((again <= 160)) || complain "$side ran $again frames again after a hold-up"
  done
fi
if ((fair)); then
  h=$(figure host rerun_frames) j=$(figure join rerun_frames)
  ((h <= 2 * j + 30 && j <= 2 * h + 30)) || complain "one side runs many more frames again than the other: host $h, joiner $j"
fi

echo "link ($*): $(cat "$work/link.err")"
echo "host:   $(grep '^online:' "$work/host.err")"
echo "joiner: $(grep '^online:' "$work/join.err")"
echo "trace: $(wc -l <"$work/host.trace") lines over $frames frames"
exit $fail
