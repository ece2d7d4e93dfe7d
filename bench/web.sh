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

# Both pages in one browser: the title (how soon it shows), then the battle
# (its keys start the match at once), paced in real time, its renderer and
# GPU processes measured from its first frame to its last (the trace comes
# only at the end).
printf 'title\targ=--seed&arg=1&arg=--trace\t--until\tmusic\t--timing\t--seconds\t60\n' >"$work/plan"
printf 'battle\targ=--seed&arg=5&arg=--input&arg=battle.keys&arg=--trace&arg=--stats&arg=--frames&arg=%d\t--cpu-from\tfirst-frame\t--seconds\t%d\n' \
  "$frames" $((seconds * 4 + 60)) >>"$work/plan"
node --experimental-websocket "$root/tests/web_page.mjs" "$work/site" --plan "$work/plan" || true
grep 'first frame' "$work/title.err" | sed 's/^web_page: /navigation to the title: /'
page=$(grep -o 'cpu_ms_per_frame [0-9.]*' "$work/battle.err" | cut -d' ' -f2)
[[ -n $page ]] || { cat "$work/battle.err"; exit 1; }
echo "the page's battle: $(grep "^stats:" "$work/battle.err")"

(cd "$root/assets" && xvfb-run -a -s "-screen 0 1024x768x24" \
  "$bin" -window --seed 5 --input "$work/site/battle.keys" --frames "$frames" --stats 2>"$work/native.err" >/dev/null)
stats=$(grep '^stats:' "$work/native.err")
median=$(sed -E 's/.*median ([0-9.]+).*/\1/' <<<"$stats")
loop=$(sed -E 's/.*loop_cpu_pct ([0-9.]+).*/\1/' <<<"$stats")
native=$(echo "$loop / 100 * $median" | bc -l)
# The whole process as well: its audio thread mixes, as the page's renderer does.
process=$(echo "$(sed -E 's/.*cpu_s ([0-9.]+).*/\1/' <<<"$stats") * 1000 / $frames" | bc -l)
printf 'battle of %d frames, CPU ms a frame: page %.3f (renderer + GPU), native %.3f (window on Xvfb, frame loop), ratio %.2f\n' \
  "$frames" "$page" "$native" "$(echo "$page / $native" | bc -l)"
printf '  against the native process (start-up and audio thread included): %.3f ms a frame, ratio %.2f\n' \
  "$process" "$(echo "$page / $process" | bc -l)"
