#!/usr/bin/env bash
# What 8 watchers cost a host as its player sees it: the host plays in a
# real window under Xvfb (composing, presenting, its sound, its online work)
# against a headless joiner on loopback, with no watchers and with 8
# headless ones, in turns; prints the host's share of a core over its frame
# loop (`loop_cpu_pct` of --stats) for each run, and the medians.
#
#   bench/watchers_window.sh [runs-each] [frames]     default 3 runs of 1800 frames
#
# HOLLOWDRAWN_BIN runs another build of the game instead of building this tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
frames=${2:-1800}
# shellcheck source=bench/game_binary.sh
source "$root/bench/game_binary.sh"
export SDL_AUDIODRIVER=dummy
# shellcheck source=tests/online_common.sh
source "$root/tests/online_common.sh"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
fixtures=$root/tests/fixtures
cd "$root/assets"

# run WATCHERS: one match; prints the host's loop_cpu_pct.
run() {
  local watchers=$1 port i
  port=$(free_port)
  xvfb-run -a -s "-screen 0 800x600x24" timeout -k 5 120 "$bin" -window --host="$port" --no-announce --seed 5 \
    --input "$fixtures/online_red.keys" --frames "$frames" --stats >/dev/null 2>"$work/host.err" &
  local host=$!
  pids+=("$host")
  sleep 1
  local others=()
  for ((i = 0; i < watchers; i++)); do
    timeout -k 5 120 "$bin" --headless --watch "127.0.0.1:$port" --frames "$frames" >/dev/null 2>&1 &
    others+=($!)
  done
  timeout -k 5 120 "$bin" --headless --join "127.0.0.1:$port" --input "$fixtures/online_blue.keys" \
    --frames "$frames" >/dev/null 2>&1 &
  others+=($!)
  pids+=("${others[@]}")
  wait "$host" || true
  for p in "${others[@]}"; do wait "$p" 2>/dev/null || true; done
  sed -n 's/.*loop_cpu_pct \([0-9.]*\).*/\1/p' "$work/host.err"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "-" }'; }
: >"$work/none"
: >"$work/eight"
for ((r = 0; r < runs; r++)); do
  run 0 >>"$work/none"
  run 8 >>"$work/eight"
done
none=$(median <"$work/none")
eight=$(median <"$work/eight")
echo "host in an 800x600 window, $frames frames a match, % of a core over its frame loop:"
echo "  0 watchers: $(paste -sd' ' "$work/none") (median $none)"
echo "  8 watchers: $(paste -sd' ' "$work/eight") (median $eight)"
awk -v a="$none" -v b="$eight" 'BEGIN { if (a > 0) printf "8 watchers add %.2f%% of a core (%+.0f%%)\n", b - a, 100 * (b - a) / a }'
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
