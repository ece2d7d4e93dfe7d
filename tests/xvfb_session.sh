#!/usr/bin/env bash
# A real window under Xvfb: real key presses from xdotool start a match and
# play for a while, the screen is captured and its pixels checked, and the
# session recorded with --record replays headless to the same trace.
#
#   xvfb_session.sh GAME ASSETS [texture|surface]   (default: the game's choice)
set -euo pipefail
export SDL_AUDIODRIVER=dummy
# In a sanitizer build, the X and GL driver libraries a real window loads leave
# allocations behind at exit that are not ours; leaks are checked on the
# headless runs instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

session() {
  cd "$assets"
  "$bin" --trace --seed 77 --record "$work/rec.keys" >"$work/live.trace" 2>"$work/live.err" &
  local pid=$!
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search --name '^HOLLOWDRAWN$' 2>/dev/null | head -n1) && [[ -n "$win" ]] && break
    sleep 0.1
  done
  [[ -n "$win" ]] || { echo "no window"; kill $pid; return 1; }
  # No window manager runs here: focus follows the pointer.
  xdotool mousemove 400 300
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.5
  # Keys are read once a frame, so each press is held long enough for a slow
  # (sanitizer) build to see it.
  xdotool keydown w; sleep 0.2; xdotool keyup w
  sleep 0.3
  # Random but repeatable presses for both sides.
  local keys=(d a w s Left Right Up Down)
  RANDOM=4242
  for _ in $(seq 30); do
    local k=${keys[$((RANDOM % 8))]}
    xdotool keydown "$k"; sleep 0.$((RANDOM % 9 + 1)); xdotool keyup "$k"
    sleep 0.0$((RANDOM % 9 + 1))
  done
  import -window root "$work/screen.png"
  xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
  wait $pid
}
if [[ "${1:-}" == "--session" ]]; then
  bin=$2 assets=$3 work=$4
  session
  exit
fi

bin=$1
assets=$2
[[ -n "${3:-}" ]] && export HOLLOWDRAWN_PRESENT=$3
work=$(mktemp -d)
# A window reads the settings file: this one, not the user's.
export XDG_CONFIG_HOME="$work/config"
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 800x600x24" "$0" --session "$bin" "$assets" "$work"

pixel() { convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
fail=0
check() {
  local got
  got=$(pixel "$1" "$2")
  if [[ "$got" != "$3" ]]; then echo "pixel ($1,$2) is $got, expected $3"; fail=1; fi
}
# Black bands on rows 0-74 and 525-599, the white stage between them.
check 400 0 0,0,0
check 400 74 0,0,0
check 5 75 255,255,255
check 20 200 255,255,255
check 5 524 255,255,255
check 400 525 0,0,0
check 400 599 0,0,0

grep -q ' scene battle$' "$work/live.trace" || { echo "the key presses did not start a match"; fail=1; }
tail -n1 "$work/live.trace" | grep -q ' exit 0$' || { echo "the session did not end with exit 0"; fail=1; }
cd "$assets"
# Bounded, should the recording ever lack its Escape.
timeout 60 "$bin" --headless --trace --seed 77 --input "$work/rec.keys" >"$work/replay.trace" || true
if ! cmp -s "$work/live.trace" "$work/replay.trace"; then
  echo "replay differs from the live session:"; diff "$work/live.trace" "$work/replay.trace" | head -n 20; fail=1
fi
echo "live session: $(wc -l <"$work/live.trace") trace lines, $(wc -l <"$work/rec.keys") key changes"
exit $fail
