#!/usr/bin/env bash
# What a frame costs, in the machine's own unit: the copy of one 800x600
# frame (1.92 MB) through memory, as a frame handed to the display is copied
# (the copy of the same two buffers again and again, within the cache, is
# printed beside it, with the ratios it gives). Prints that copy, then,
# before and after, in one run on one
# machine: a busy battle frame composed (bench_frame), headless frames a
# second (a scripted match), and the game's share of a core in a window and
# full screen under Xvfb, title and battle (bench/present.sh, surface path),
# each as a ratio to the copy (a share of a core next to the share one copy a
# frame costs).
#
#   bench/frame_cost.sh [frames-under-xvfb]      default 600
#
# RUNS=N runs each Xvfb case N times and shows the median run (bench/present.sh).
#
# "Before" is the commit named by BEFORE (built in a worktree of its own under
# /tmp), or else this build drawing every frame whole (HOLLOWDRAWN_REDRAW=whole).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-600}
"$root/tools/install-deps.sh" --test

build() {  # build SOURCE-DIR BUILD-DIR
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$2" -j"$(nproc)" --target hollowdrawn bench_frame >/dev/null
}
build "$root" "$root/build-bench"
after=$root/build-bench
before=$after
before_env=(HOLLOWDRAWN_REDRAW=whole)
before_name="this build, every frame drawn whole"
if [[ -n "${BEFORE:-}" ]]; then
  commit=$(git -C "$root" rev-parse --short "$BEFORE")
  tree=/tmp/hollowdrawn-before-$commit
  [[ -d $tree ]] || git -C "$root" worktree add --detach "$tree" "$commit" >/dev/null
  build "$tree" "$tree/build-bench"
  before=$tree/build-bench
  before_env=()
  before_name="commit $commit"
fi
export SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/bench/battle_keys.sh" 20000 >"$work/battle.keys"

# figures NAME BIN-DIR ENV...: appends "NAME key value" lines to $work/figures.
figures() {
  local name=$1 dir=$2
  shift 2
  (cd "$root/assets" && env "$@" "$dir/bench/bench_frame" 20000) >"$work/frame.$name"
  # An older bench_frame printed only the copy within the cache.
  awk -v n="$name" '/^frame copy/ { key = /through memory/ ? "copy" : "copy_cached"
      for (i = 1; i <= NF; i++) if ($i == "median") print n, key, $(i + 1) }
    /^battle frame over/ { for (i = 1; i < NF; i++) {
      if ($i ~ /^draw/ && $(i + 1) == "median") print n, "frame", $(i + 2)
      if ($i == "mean") print n, "frame_mean", $(i + 1) } }' "$work/frame.$name" >>"$work/figures"
  local start end
  start=$(date +%s.%N)
  (cd "$root/assets" && env "$@" "$dir/hollowdrawn" --headless --frames 20000 --input "$work/battle.keys" >/dev/null)
  end=$(date +%s.%N)
  awk -v n="$name" -v s="$start" -v e="$end" 'BEGIN { printf "%s fps %.0f\n", n, 20000 / (e - s) }' >>"$work/figures"
  env "$@" PATHS=surface HOLLOWDRAWN_BIN="$dir/hollowdrawn" "$root/bench/present.sh" "$frames" >"$work/present.$name"
  awk -v n="$name" -F'|' '$2 ~ /surface/ {
      gsub(/ /, "", $4); gsub(/ /, "", $5); gsub(/[ x0-9]*$/, "", $4)
      key = $4 "_" $5; gsub(/ /, "", $6); gsub(/ /, "", $7)
      print n, key "_game", $6; print n, key "_loop", $7
      gsub(/ /, "", $10); gsub(/ /, "", $11); print n, key "_median", $10; print n, key "_p99", $11 }' \
    "$work/present.$name" >>"$work/figures"
}

: >"$work/figures"
figures before "$before" "${before_env[@]}"
figures after "$after"

awk -v before_name="$before_name" -v frames="$frames" '
  { v[$1, $2] = $3 }
  function ratio(x, unit) { return x == "" || x == "-" ? "-" : sprintf("%.2f", x / unit) }
  function row(what, b, a, rb, ra, rc, target) {
    printf "| %-44s | %9s | %9s | %8s | %8s | %8s | %-7s |\n", what, b, a, rb, ra, rc, target }
  # A figure before and after, its ratios to `unit` and the after one to `cached` (the same unit within the cache).
  function figure(what, b, a, unit, cached, target) {
    row(what, b, a, ratio(b, unit), ratio(a, unit), ratio(a, cached), target) }
  END {
    copy = v["after", "copy"]; share = 100 * copy / 17000
    cached = v["after", "copy_cached"]; cachedShare = 100 * cached / 17000
    printf "one frame copy (800x600, 1.92 MB) through memory, c: %.1f us; a copy every 17 ms frame is %.2f%% of a core\n", copy, share
    printf "the same copy within the cache, c0: %.1f us (%.2f%% of a core a frame)\n", cached, cachedShare
    printf "before: %s; after: this build; Xvfb runs of %d frames on the surface path\n\n", before_name, frames
    row("figure", "before", "after", "before/c", "after/c", "after/c0", "target")
    print "|----------------------------------------------|-----------|-----------|----------|----------|----------|---------|"
    figure("battle frame composed, median us", v["before", "frame"], v["after", "frame"], copy, cached, "<= 1")
    figure("battle frame composed, mean us", v["before", "frame_mean"] == "" ? "-" : v["before", "frame_mean"],
        v["after", "frame_mean"], copy, cached, "")
    row("headless frames a second (c: copies a frame)", v["before", "fps"], v["after", "fps"],
        ratio(1e6 / v["before", "fps"], copy), ratio(1e6 / v["after", "fps"], copy), ratio(1e6 / v["after", "fps"], cached), "")
    split("window_title window_battle full_title full_battle", runs, " ")
    for (i = 1; i <= 4; i++) {
      k = runs[i]
      figure(k " % of a core, whole run", v["before", k "_game"], v["after", k "_game"], share, cachedShare, "<= 3")
      figure(k " % of a core, frame loop", v["before", k "_loop"], v["after", k "_loop"], share, cachedShare, "<= 3")
      row(k " frame interval median / p99 ms", v["before", k "_median"] " / " v["before", k "_p99"],
          v["after", k "_median"] " / " v["after", k "_p99"], "", "", "", "17 / <19")
    }
    print ""
    print "c: the copy of one frame through memory, c0 within the cache. Shares of a core are divided by the share a"
    print "copy every frame costs; the whole run counts start-up, the frame loop is from the first presented frame to"
    print "the last (bench/present.sh)."
  }' "$work/figures"
echo
echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
