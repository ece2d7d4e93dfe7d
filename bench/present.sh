#!/usr/bin/env bash
# What showing frames costs under Xvfb (no GPU: GL is Mesa's llvmpipe), for
# each way of presenting, in an 800x600 window and full screen at 1280x800
# (under a window manager, as on a desktop), on the title screen and in a busy
# battle: the game's CPU share over the whole run (start-up included) and over
# its frame loop alone, the X server's CPU share, frame intervals and the time
# to the first presented frame.
#
#   bench/present.sh [frames]         frames per run, default 600
#
# PATHS lists the ways to compare (default "texture surface"; "sdl-software"
# is SDL's own software renderer on the texture path). RUNS runs each case
# that many times (default 1) and shows the run whose frame-loop share is
# the median, so that one disturbed run does not stand for the case.
# HOLLOWDRAWN_BIN runs another build of the game instead of building this
# tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-600}
paths=${PATHS:-texture surface}
runs=${RUNS:-1}
# shellcheck source=bench/game_binary.sh
source "$root/bench/game_binary.sh"
export SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
# A window reads the settings file: this one, not the user's.
export XDG_CONFIG_HOME="$work/config"
xpid=""
trap '[[ -n "$xpid" ]] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
# The battles it plays are kept as replays: in its own folder, not the user's.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
ticks=$(getconf CLK_TCK)

"$root/bench/battle_keys.sh" "$frames" >"$work/battle.keys"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit } }' "$2"; }

# run PATH MODE SCENE: one run on a fresh X server; prints one table row.
run() {
  local path=$1 mode=$2 scene=$3 screen args=() env=()
  if [[ $mode == window ]]; then screen=800x600x24; args+=(-window); else screen=1280x800x24; fi
  # A fixed seed: every run's battle plays the same music track, one of the
  # Ogg Vorbis ones (the dearer to decode; the MP3 track is slot 0).
  [[ $scene == battle ]] && args+=(--input "$work/battle.keys" --seed 1)
  case $path in
    sdl-software) env=(HOLLOWDRAWN_PRESENT=texture SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0) ;;
    *) env=(HOLLOWDRAWN_PRESENT="$path") ;;
  esac
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
  local display wm=""
  read -r -t 10 display <&"$fd"
  exec {fd}>&-
  # Full screen needs a window manager to give the window the whole screen.
  if [[ $mode == full ]]; then
    DISPLAY=":$display" evilwm -fn fixed -bw 0 >/dev/null 2>&1 &
    wm=$!
    sleep 0.3
  fi
  local x0 x1
  x0=$(cpu_ticks "$xpid")
  (cd "$root/assets" && env "${env[@]}" DISPLAY=":$display" /usr/bin/time -f '%U %S %e' -o "$work/time" \
    "$bin" "${args[@]}" --frames "$frames" --stats 2>"$work/err" >/dev/null) || true
  x1=$(cpu_ticks "$xpid")
  [[ -n "$wm" ]] && { kill "$wm"; wait "$wm" 2>/dev/null || true; }
  kill "$xpid"; wait "$xpid" 2>/dev/null || true; xpid=""
  grep '^stats:' "$work/err" >"$work/stats" || { echo "run failed: $path $mode $scene" >&2; cat "$work/err" >&2; return; }
  read -r user sys wall <"$work/time"
  local label=$mode
  [[ $mode == window ]] && label="window 800x600" || label="full 1280x800"
  awk -v path="$path" -v shown="$(field present "$work/stats")" -v mode="$label" -v scene="$scene" \
      -v game="$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "%.1f", 100 * (u + s) / w }')" \
      -v loop="$(field loop_cpu_pct "$work/stats")" \
      -v x="$(awk -v d="$((x1 - x0))" -v t="$ticks" -v w="$wall" 'BEGIN { printf "%.1f", 100 * d / t / w }')" \
      -v min="$(field min "$work/stats")" -v med="$(field median "$work/stats")" -v p99="$(field p99 "$work/stats")" \
      -v first="$(field first_frame_ms "$work/stats")" \
      'BEGIN { if (shown == "") shown = "-"; if (loop == "") loop = "-"
               printf "| %-12s | %-8s | %-14s | %-6s | %6s | %6s | %6s | %7s | %7s | %7s | %7s |\n",
                      path, shown, mode, scene, game, loop, x, min, med, p99, first }'
}

echo "present paths under Xvfb, $frames frames a run, the median of $runs ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
echo
echo "| asked        | shown by | screen         | scene  | game % | loop % |    X % | min ms  | med ms  | p99 ms  | 1st ms  |"
echo "|--------------|----------|----------------|--------|--------|--------|--------|---------|---------|---------|---------|"
for mode in window full; do
  for scene in title battle; do
    for path in $paths; do
      for ((r = 0; r < runs; r++)); do run "$path" "$mode" "$scene"; done >"$work/rows"
      # The median by the loop % column (the seventh field between bars).
      sort -t'|' -k7,7g "$work/rows" | sed -n "$(((runs + 1) / 2))p"
    done
  done
done
echo
echo "game %: the game process's CPU over the whole run (/usr/bin/time), start-up included; loop %: from the first"
echo "presented frame to the last; X %: the X server's CPU over the run; intervals between frame starts; 1st: start"
echo "to the first presented frame. 100% is one core."
