#!/usr/bin/env bash
# Online play's figures over four links on loopback: clean; 60 +- 20 ms each
# way with 5% loss; 150 ms each way with 10% loss, duplicates and reordering;
# and a clean one on which the joiner is stopped for 2 s (SIGSTOP) mid-match.
# Two headless games play the test suite's key scripts for FRAMES frames
# (default 2500, about 42 s) through tests/link_sim; a table row per link and
# side: the input delay, rollbacks a minute, frames run again, frames stalled,
# the round trip and bytes a second.
#
#   bench/online.sh [frames] [another build of the game to compare]
#
# BENCH_BUILD=DIR uses the game and link_sim already built in DIR instead
# of building them in build-bench.
# The second argument runs the same links with that binary too (an older
# build, whose --stats line has another shape: its delay is the fixed
# default, and its stalled frames are the loop's ticks beyond the frames it
# ran, connecting included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-2500}
other=${2:-}
build=${BENCH_BUILD:-}
if [[ -z "$build" ]]; then
  build="$root/build-bench"
  "$root/tools/install-deps.sh" --test
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target hollowdrawn link_sim >/dev/null
fi
game="$build/hollowdrawn"
sim="$build/tests/link_sim"
fixtures="$root/tests/fixtures"
export SDL_AUDIODRIVER=dummy
# shellcheck source=tests/online_common.sh
source "$root/tests/online_common.sh"
cd "$root/assets"

# play BINARY HOLD LINK_ARGS...: one match; leaves host.err and join.err.
play() {
  local bin=$1 hold=$2
  shift 2
  local host_port link_port
  host_port=$(free_port)
  link_port=$(free_port)
  "$sim" --listen "$link_port" --to "$host_port" --seconds $((frames / 50 + 60)) "$@" 2>/dev/null &
  local link=$!
  pids+=($link)
  "$bin" --headless --host="$host_port" --no-announce --seed 11 --stats --frames "$frames" \
    --input "$fixtures/online_red.keys" >/dev/null 2>"$work/host.err" &
  local host=$!
  pids+=($host)
  sleep 0.3
  "$bin" --headless --join "127.0.0.1:$link_port" --stats --frames "$frames" \
    --input "$fixtures/online_blue.keys" >/dev/null 2>"$work/join.err" &
  local joiner=$!
  pids+=($joiner)
  if [[ -n "$hold" ]]; then
    sleep 10
    kill -STOP "$joiner"
    sleep "$hold"
    kill -CONT "$joiner"
  fi
  wait "$joiner" || true
  wait "$host" || true
  kill "$link" 2>/dev/null || true
  wait "$link" 2>/dev/null || true
}

# row LINK BUILD SIDE FILE: one line of the table from a run's stderr.
row() {
  awk -v link="$1" -v build="$2" -v side="$3" '
    function value(key,   i, kv) {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); if (index($i, "=") && kv[1] == key) return kv[2] }
      for (i = 2; i < NF; i++) if ($i == key) return $(i + 1)
      return ""
    }
    /^stats:/ { ticks = value("frames") }
    /^online:/ {
      if (value("path") != "") {  # this build
        delay = value("delay"); ran = value("frames"); rollbacks = value("rollbacks"); again = value("rerun_frames")
        stalled = value("stalls"); rtt = value("rtt_ms"); secs = value("seconds")
        bps = secs > 0 ? (value("bytes_out") + value("bytes_in")) / 2 / secs : 0
      } else {                    # an older one
        delay = "2"; ran = value("frames"); rollbacks = value("rollbacks"); again = value("frames_run_again")
        stalled = "~"; rtt = value("mean_rtt_ms") " (mean)"
        bps = (value("sent_bytes_per_s") + value("received_bytes_per_s")) / 2
      }
    }
    END {
      if (stalled == "~") stalled = "<=" (ticks - ran)
      minutes = ran * 0.017 / 60
      printf "| %s | %s | %s | %s | %.1f | %s | %s | %s | %.0f |\n", link, build, side, delay,
             (minutes > 0 ? rollbacks / minutes : 0), again, stalled, rtt, bps
    }' "$4"
}

links=(
  "clean||"
  "60 +- 20 ms, 5% loss||--delay 60 --jitter 20 --loss 0.05 --seed 2"
  "150 ms, 10% loss, dup, reorder||--delay 150 --jitter 10 --loss 0.10 --duplicate 0.05 --reorder 0.05 --seed 3"
  "clean, joiner stopped 2 s|2|"
)
builds=("new:$game")
[[ -n "$other" ]] && builds=("old:$other" "${builds[@]}")

echo "$frames frames a match; figures per side (host red, joiner blue)"
echo "| link | build | side | delay | rollbacks/min | frames run again | frames stalled | round trip ms | bytes/s each way |"
echo "|---|---|---|---|---|---|---|---|---|"
for link in "${links[@]}"; do
  IFS='|' read -r name hold args <<<"$link"
  for run in "${builds[@]}"; do
    # shellcheck disable=SC2086
    play "${run#*:}" "$hold" $args
    row "$name" "${run%%:*}" host "$work/host.err"
    row "$name" "${run%%:*}" joiner "$work/join.err"
  done
done
