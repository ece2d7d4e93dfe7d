#!/usr/bin/env bash
# A real window under Xvfb: real key presses from xdotool start a match and
# play for a while, the screen is captured and its pixels checked, and the
# session recorded with --record replays headless to the same trace. The
# match, left with Escape, is kept as a replay file that plays headless to
# the live trace's lines of it, and in a window with its band.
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
  if [[ -z "$win" ]]; then
    echo "no window; the game said:"
    cat "$work/live.err"
    kill $pid 2>/dev/null || wait $pid || echo "exit code $?"
    return 1
  fi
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
  # The kept match in a window: its first 90 frames, the band photographed.
  local file
  file=$(ls "$XDG_DATA_HOME"/hollowdrawn/replays/*.replay | head -n1)
  "$bin" --trace --replay "$file" --frames 90 --screenshot 80:"$work/replay.png" >"$work/window-replay.trace"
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
trap 'rm -rf "$work"' EXIT
# Replays and settings go to the test's own folders.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
xvfb-run -a -s "-screen 0 800x600x24 -noreset" "$0" --session "$bin" "$assets" "$work"

screen="$work/screen.png"
pixel() { convert "$screen" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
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

# The one match of the session, kept when Escape left it.
shopt -s nullglob
replays=("$XDG_DATA_HOME"/hollowdrawn/replays/*.replay)
if [[ ${#replays[@]} -ne 1 ]]; then
  echo "expected one replay file, found ${#replays[@]}"; fail=1
else
  timeout 60 "$bin" --headless --trace --replay "${replays[0]}" >"$work/replay-file.trace" || true
  # From the frame that starts the match to the one before Escape; the
  # replay's own exit line is at its last frame.
  first=$(grep -m1 ' scene battle$' "$work/live.trace" | cut -d' ' -f1)
  awk -v f="$first" '$1 >= f' "$work/live.trace" | sed '$d' >"$work/live-match.trace"
  sed '$d' "$work/replay-file.trace" >"$work/replay-match.trace"
  if ! cmp -s "$work/live-match.trace" "$work/replay-match.trace"; then
    echo "the replay file's trace differs from the live match:"
    diff "$work/live-match.trace" "$work/replay-match.trace" | head -n 20; fail=1
  fi
  escape=$(tail -n1 "$work/live.trace" | cut -d' ' -f1)
  [[ "$(tail -n1 "$work/replay-file.trace")" == "$((escape - 1)) exit 0" ]] || {
    echo "replay exit line: $(tail -n1 "$work/replay-file.trace"), expected $((escape - 1)) exit 0"; fail=1; }
  # The window's 90 frames are the first of the match.
  awk -v f="$((first + 90))" '$1 < f' "$work/replay-match.trace" >"$work/first90.trace"
  sed '$d' "$work/window-replay.trace" >"$work/window90.trace"
  cmp -s "$work/first90.trace" "$work/window90.trace" || { echo "the window replay's trace differs"; fail=1; }
  # The band under the stage: the bar filled at its left end, empty at its right.
  screen="$work/replay.png"
  [[ "$(pixel 12 574)" == "192,192,192" && "$(pixel 780 574)" == "64,64,64" ]] || {
    echo "replay band: bar pixels $(pixel 12 574) and $(pixel 780 574)"; fail=1; }
  echo "replay file: $(stat -c %s "${replays[0]}") bytes for $((escape - first)) frames"
fi
echo "live session: $(wc -l <"$work/live.trace") trace lines, $(wc -l <"$work/rec.keys") key changes"
exit $fail
