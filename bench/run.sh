#!/usr/bin/env bash
# Prints the game's speed figures: composing a frame, finding and painting
# the changed rows, the cost of a rollback, headless frames per second, and,
# in a real window under Xvfb, the frame-interval distribution and CPU use on
# the title screen; the lobby's introductions, relay and memory; what 8
# watchers cost a host's frame; then the
# computer opponent's strength table
# (./bench/run.sh [seconds-under-xvfb]).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
"$root/tools/install-deps.sh" --test
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target hollowdrawn bench_frame bench_compose bench_present \
  bench_rollback bench_rollback_window bench_strength bench_lobby bench_watchers >/dev/null
bin="$root/build-bench"
export SDL_AUDIODRIVER=dummy
cd "$root/assets"

echo "== composing a frame"
"$bin/bench/bench_compose"
"$bin/bench/bench_frame" 20000

echo "== the surface path's own work (bench/present.sh measures both paths in real windows)"
"$bin/bench/bench_present"

echo "== rollback: save, load and 8 frames run again, next to one frame"
"$bin/bench/bench_rollback"

echo "== a real window under Xvfb rolling back 8 frames every frame"
xvfb-run -a -s "-screen 0 800x600x24" "$bin/bench/bench_rollback_window" 1200

echo "== start-up with the full asset pack (headless, 5 runs)"
for _ in 1 2 3 4 5; do
  /usr/bin/time -f "whole process %e s, peak memory %M KB" "$bin/hollowdrawn" --headless --frames 1 --stats 2>&1 |
    sed -n 's/.*\(first_frame_ms [0-9.]*\).*/\1/p; /whole process/p' | paste -sd' '
done

echo "== headless run: 20000 frames of title, a match and the title again"
printf '5 W down\n7 W up\n' >/tmp/hollowdrawn-bench.keys
start=$(date +%s.%N)
"$bin/hollowdrawn" --headless --frames 20000 --input /tmp/hollowdrawn-bench.keys --stats 2>/tmp/hollowdrawn-bench.err
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "headless: %.0f frames per second (%.2f s wall for 20000 frames)\n", 20000 / (e - s), e - s }'

echo "== real window under Xvfb, title screen, ${seconds} s"
frames=$(( seconds * 1000 / 17 ))
xvfb-run -a -s "-screen 0 800x600x24" "$bin/hollowdrawn" -window --frames "$frames" --stats 2>&1 | grep '^stats:' | \
  awk -v s="$seconds" '{ print; for (i = 1; i <= NF; i++) if ($i == "cpu_s") printf "CPU use: %.1f%% of a core\n", 100 * $(i + 1) / s }'
echo "== the same window, battle scene (a match started on frame 5)"
xvfb-run -a -s "-screen 0 800x600x24" "$bin/hollowdrawn" -window --frames "$frames" --stats \
  --input /tmp/hollowdrawn-bench.keys 2>&1 | grep '^stats:' | \
  awk -v s="$seconds" '{ print; for (i = 1; i <= NF; i++) if ($i == "cpu_s") printf "CPU use: %.1f%% of a core\n", 100 * $(i + 1) / s }'

echo "== the lobby: introductions and relayed matches per core, bytes per relayed match, memory per room"
"$bin/bench/bench_lobby" 5

echo "== what 8 watchers cost the host's frame, on loopback"
"$bin/bench/bench_watchers" 3000

echo "== the computer opponent's strength, 100 matches a pairing (bench/strength.sh for more)"
"$bin/bench/bench_strength" 100
