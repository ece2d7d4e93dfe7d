#!/usr/bin/env bash
# The page (build-web/, from tools/web.sh) against the native game, in one run:
#   - CPU a frame in a 20-second battle: Chromium's renderer and GPU processes
#     (headless, software GL) against the native game in an 800x600 window
#     on Xvfb over its frame loop, and the ratio of the two;
#   - the bytes a first visit downloads, each file gzipped (-9) as a server would;
#   - the time from navigation to the first title frame on the canvas.
#
#   bench/web.sh [seconds]      battle length, default 20
# HOLLOWDRAWN_BIN runs another native build instead of building this tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
frames=$((seconds * 1000 / 17))
# shellcheck source=bench/game_binary.sh
source "$root/bench/game_binary.sh"
site=$root/build-web
[[ -f $site/index.html ]] || "$root/tools/web.sh"
export SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

mkdir "$work/site"
ln -s "$site"/index.* "$work/site/"
"$root/bench/battle_keys.sh" "$frames" >"$work/site/battle.keys"

echo "first visit (gzip -9 of each file):"
total=0
for f in "$site"/index.*; do
  n=$(gzip -9 -c "$f" | wc -c)
  total=$((total + n))
  printf '  %-12s %9d bytes (%d raw)\n' "$(basename "$f")" "$n" "$(stat -c %s "$f")"
done
printf '  %-12s %9d bytes (%.2f MB)\n' total "$total" "$(echo "$total / 1000000" | bc -l)"

# The pages in one browser: the title (how soon it shows), then two battles,
# the second twice as long (their keys start the match at once), paced in
# real time, their renderer and GPU processes measured from the first frame
# to the last (the trace comes only at the end). The second's extra CPU over
# its extra frames is the page's cost a frame once its start-up work (the
# browser's optimising compile of the game, about a second) is behind it.
"$root/bench/battle_keys.sh" $((frames * 2)) >"$work/site/battle2.keys"
printf 'title\targ=--seed&arg=1&arg=--trace\t--until\tmusic\t--timing\t--seconds\t60\n' >"$work/plan"
for run in battle:$frames battle2:$((frames * 2)); do
  printf '%s\targ=--seed&arg=5&arg=--input&arg=%s.keys&arg=--trace&arg=--stats&arg=--frames&arg=%d\t--cpu-from\tfirst-frame\t--seconds\t%d\n' \
    "${run%%:*}" "${run%%:*}" "${run#*:}" $((seconds * 8 + 60)) >>"$work/plan"
done
node --experimental-websocket "$root/tests/web_page.mjs" "$work/site" --plan "$work/plan" || true
grep 'first frame' "$work/title.err" | sed 's/^web_page: /navigation to the title: /'
# CPU ms from the first frame to the end of the page NAME, all frames.
page_cpu() { awk '/cpu_ms_per_frame/ { print $3 * $5 }' "$work/$1.err"; }
short=$(page_cpu battle) long=$(page_cpu battle2)
[[ -n $short && -n $long ]] || { cat "$work/battle.err" "$work/battle2.err"; exit 1; }
echo "the page's battle: $(grep "^stats:" "$work/battle.err")"
page_whole=$(echo "$short / ($frames - 1)" | bc -l)
page=$(echo "($long - $short) / $frames" | bc -l)

# The native game in a window on an X server of its own, whose CPU counts
# too: it does for the window what the browser's GPU process does for the page.
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
before=$(ticks "$xvfb")
(cd "$root/assets" && DISPLAY=:$(cat "$work/display") \
  "$bin" -window --seed 5 --input "$work/site/battle.keys" --frames "$frames" --stats 2>"$work/native.err" >/dev/null)
server=$(echo "($(ticks "$xvfb") - $before) * 10 / $frames" | bc -l)
kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
stats=$(grep '^stats:' "$work/native.err")
median=$(sed -E 's/.*median ([0-9.]+).*/\1/' <<<"$stats")
loop=$(sed -E 's/.*loop_cpu_pct ([0-9.]+).*/\1/' <<<"$stats")
native=$(echo "$loop / 100 * $median" | bc -l)
# The whole process as well: its audio thread mixes, as the page's renderer does.
process=$(echo "$(sed -E 's/.*cpu_s ([0-9.]+).*/\1/' <<<"$stats") * 1000 / $frames" | bc -l)
printf 'battle of %d frames, CPU ms a frame (page: renderer + GPU processes, after start-up; native: window on Xvfb):\n' "$frames"
printf '  page %.3f (%.3f over the whole battle, start-up included)\n' "$page" "$page_whole"
printf '  native frame loop %.3f: ratio %.2f\n' "$native" "$(echo "$page / $native" | bc -l)"
printf '  native process (start-up and audio thread included) %.3f: ratio %.2f\n' "$process" "$(echo "$page / $process" | bc -l)"
printf '  native process and its X server %.3f: ratio %.2f\n' "$(echo "$process + $server" | bc -l)" \
  "$(echo "$page / ($process + $server)" | bc -l)"
