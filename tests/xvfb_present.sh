#!/usr/bin/env bash
# The two ways of showing frames, in real windows on a 1280x800 Xvfb screen
# with a window manager. Xvfb offers GL no GPU (its GL is Mesa's llvmpipe), so
# the game chooses the surface path there by itself. In an 800x600 window both
# paths put exactly the presented frame on the screen, also after Alt+Enter
# there and back; full screen (from the start or by Alt+Enter) and in a
# resized window both letterbox to where the view belongs.
#
#   xvfb_present.sh GAME ASSETS
set -euo pipefail
export SDL_AUDIODRIVER=dummy
# The X and GL libraries of a real window leave allocations behind at exit
# that are not ours; leaks are checked on headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail=0
problem() { echo "$*"; fail=1; }

# Number of pixels that differ between two pictures of the same size.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# The bounding box "w h x y" of the pure white pixels (the stage) of a capture.
stage_box() { convert "$1" -fill black +opaque white -trim -format '%w %h %X %Y' info: | tr -d '+'; }

# Starts the game with HOLLOWDRAWN_PRESENT=$1 and the game's arguments after
# it; sets $game (pid) and $win once the window is there and frame 30 shown.
start() {
  local path=$1; shift
  rm -f "$work/$path-0.png" "$work/$path-30.png"
  (cd "$assets" && HOLLOWDRAWN_PRESENT=$path exec "$bin" "$@" --stats \
    --screenshot "0:$work/$path-0.png" --screenshot "30:$work/$path-30.png" 2>"$work/$path.err") &
  game=$!
  win=""
  for _ in $(seq 200); do
    [[ -z "$win" ]] && win=$(xdotool search --name '^HOLLOWDRAWN$' 2>/dev/null | head -n1 || true)
    [[ -n "$win" && -s "$work/$path-30.png" ]] && break
    sleep 0.1
  done
  if [[ -z "$win" || ! -s "$work/$path-30.png" ]]; then
    problem "$path: no window or no frame 30: $(cat "$work/$path.err")"
    kill "$game" 2>/dev/null; wait "$game" || true
    return 1
  fi
  # No window manager runs here: focus follows the pointer.
  xdotool mousemove 400 300
  sleep 0.3
}

stop() {
  # Keys are read once a frame: held long enough for a slow build to see.
  xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
  for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  kill "$game" 2>/dev/null && problem "$1: Escape did not end the game"
  wait "$game" || problem "$1: exit code $?"
  grep -q "present $1" "$work/$1.err" || problem "$1: not presented that way: $(cat "$work/$1.err")"
}

# The title screen shows one of two pictures (its text blinks); a capture of
# the window must be one of them, pixel for pixel. A capture can fall between
# two rectangles of one frame on the surface path, so a few are tried.
shows_title() {
  local path=$1 what=$2
  for _ in 1 2 3 4 5; do
    import -window "$win" "$work/cap.png"
    for ref in 0 30; do
      [[ "$(differing "$work/cap.png" "$work/$path-$ref.png")" == 0 ]] && return 0
    done
    sleep 0.2
  done
  cp "$work/cap.png" "$work/$path-$what-failed.png"
  problem "$path, $what: the window does not show the presented frame ($(identify -format '%wx%h' "$work/cap.png"))"
}

# Captures the screen (or the window) and keeps where the stage landed.
stage_at() {
  sleep 0.5
  import -window "${2:-root}" "$work/cap.png"
  stage_box "$work/cap.png" >"$work/$1.box"
}

inside() {
  # A window manager, for full screen and Alt+Enter to do what they do on a desktop.
  evilwm -fn fixed -bw 0 >/dev/null 2>&1 &
  local wm=$!
  sleep 0.5

  # The machine's choice, and what it was made on.
  (cd "$assets" && "$bin" -window --frames 2 --stats 2>"$work/auto.err") || true
  grep -q 'present surface why "no DRI3, DRI2 or NV-GLX on the display"' "$work/auto.err" ||
    problem "a display without a GPU did not choose the surface path: $(cat "$work/auto.err")"

  for path in texture surface; do
    start "$path" -window || continue
    shows_title "$path" "800x600 window"
    xdotool key alt+Return
    stage_at "$path-alt-enter"
    xdotool key alt+Return
    sleep 0.5
    shows_title "$path" "after Alt+Enter twice"
    xdotool windowsize "$win" 1000 500
    stage_at "$path-resized" "$win"
    stop "$path"
    cmp -s "$work/$path-30.png" "$work/texture-30.png" || problem "$path: screenshot differs from the texture path's"

    start "$path" || continue
    stage_at "$path-full"
    stop "$path"
  done
  kill "$wm"
}

if [[ "${1:-}" == "--inside" ]]; then
  bin=$2 assets=$3 work=$4
  inside
  exit $fail
fi

bin=$1
assets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Whatever a window keeps (replays, settings) goes to the test's own folders.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" --inside "$bin" "$assets" "$work" || fail=1

# Letterboxing: the white stage lands where the view puts it on both paths, to
# two pixels (the texture path's linear filter greys the stage's edges).
near() {
  local a=($1) b=($2)
  [[ ${#a[@]} == 4 && ${#b[@]} == 4 ]] || return 1
  for i in 0 1 2 3; do (( ${a[i]} - ${b[i]} <= 2 && ${b[i]} - ${a[i]} <= 2 )) || return 1; done
}
# The stage, rows 75-524 of the frame, in the view of a window w x h.
expect_box() {
  local w=$1 h=$2 vx vy vw vh
  if (( 4 * h > 3 * w )); then vw=$w; vh=$(( w * 600 / 800 )); vx=0; vy=$(( (h - vh) / 2 ));
  else vh=$h; vw=$(( h * 800 / 600 )); vy=0; vx=$(( (w - vw) / 2 )); fi
  local top=$(( (75 * vh + 300) / 600 )) bottom=$(( (525 * vh + 300) / 600 ))
  echo "$vw $(( bottom - top )) $vx $(( vy + top ))"
}
for case in "alt-enter 1280 800 0 0" "resized 1000 500 0 0" "full 1280 800 0 0"; do
  read -r name w h x y <<<"$case"
  texture=$(cat "$work/texture-$name.box" 2>/dev/null || echo none)
  surface=$(cat "$work/surface-$name.box" 2>/dev/null || echo none)
  read -r bw bh bx by <<<"$(expect_box "$w" "$h")"
  expected="$bw $bh $((bx + x)) $((by + y))"
  near "$surface" "$expected" || problem "$name: surface path's stage at $surface, expected about $expected"
  near "$texture" "$expected" || problem "$name: texture path's stage at $texture, expected about $expected"
done
exit $fail
