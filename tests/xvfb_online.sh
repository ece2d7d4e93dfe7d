#!/usr/bin/env bash
# Two real windows on one X display play a round online: the host's window
# (red) takes real key presses from xdotool, the joiner's window (blue)
# plays a key script. Both traces must agree up to the exit line, the round
# must reach its result, and the host's record must replay headless to the
# host's trace. Each window keeps the match as a replay file (each in a data
# folder of its own), which replays headless to the match's lines of its trace.
set -euo pipefail
export SDL_AUDIODRIVER=dummy
# The X and GL libraries of a real window leave allocations behind at exit
# that are not ours; leaks are checked on the headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
frames=900

window_of() {
  local pid=$1 win=""
  for _ in $(seq 100); do
    win=$(xdotool search --all --pid "$pid" --name '^HOLLOWDRAWN$' 2>/dev/null | head -n1) && [[ -n "$win" ]] && break
    sleep 0.1
  done
  echo "$win"
}

session() {
  cd "$assets"
  local port
  port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  XDG_DATA_HOME="$work/host-data" "$bin" -window --host="$port" --no-announce --seed 5 --trace --frames "$frames" --record "$work/host.keys" \
    >"$work/host.trace" 2>"$work/host.err" &
  local host=$!
  local hostWin
  hostWin=$(window_of "$host")
  [[ -n "$hostWin" ]] || { echo "no host window"; kill $host; return 1; }
  # Blue crouches now and then; red's shots decide the round.
  printf '200 RIGHT down\n230 RIGHT up\n' >"$work/blue.keys"
  XDG_DATA_HOME="$work/join-data" "$bin" -window --join "127.0.0.1:$port" --trace --frames "$frames" --input "$work/blue.keys" \
    >"$work/join.trace" 2>"$work/join.err" &
  local joiner=$!
  local joinWin
  joinWin=$(window_of "$joiner")
  [[ -n "$joinWin" ]] || { echo "no joiner window"; kill $host $joiner; return 1; }
  # No window manager runs here: the windows are placed side by side by
  # hand, and focus follows the pointer.
  xdotool windowmove "$hostWin" 0 0 windowmove "$joinWin" 800 0
  xdotool mousemove 400 300
  xdotool windowfocus --sync "$hostWin" 2>/dev/null || true
  sleep 1
  # Keys are read once a frame: each press is held long enough for a slow
  # (sanitizer) build to see it.
  xdotool keydown w; sleep 0.2; xdotool keyup w  # starts the match
  sleep 4                                         # the round's intro
  for _ in 1 2 3; do
    xdotool keydown w; sleep 0.2; xdotool keyup w
    sleep 1
  done
  wait $host
  wait $joiner
}
if [[ "${1:-}" == "--session" ]]; then
  bin=$2 assets=$3 work=$4
  session
  exit
fi

bin=$1
assets=$2
work=$(mktemp -d)
# A window reads the settings file: this one, not the user's.
export XDG_CONFIG_HOME="$work/config"
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1600x600x24 -noreset" "$0" --session "$bin" "$assets" "$work"

fail=0
complain() { echo "$*"; fail=1; }
grep -q ' scene battle$' "$work/host.trace" || complain "xdotool's key did not start a match"
grep -q ' fire red ' "$work/host.trace" || complain "red never fired"
grep -qE ' phase (KO|DoubleKO) ' "$work/host.trace" || complain "the round did not reach its result"
if ! diff <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >"$work/diff"; then
  complain "the two windows' traces differ:"; head -n 20 "$work/diff"
fi
cd "$assets"
timeout -k 5 60 "$bin" --headless --seed 5 --trace --frames "$frames" --input "$work/host.keys" >"$work/replay.trace" || true
cmp -s "$work/host.trace" "$work/replay.trace" || { complain "the replay differs:"; diff "$work/host.trace" "$work/replay.trace" | head; }
# The match each window kept: from the frame that starts it to the last one
# confirmed, where the run ended (--frames), as that window printed it.
first=$(grep -m1 ' scene battle$' "$work/host.trace" | cut -d' ' -f1)
for side in host join; do
  shopt -s nullglob
  files=("$work/$side-data"/hollowdrawn/replays/*_online.replay)
  if [[ ${#files[@]} -ne 1 ]]; then complain "$side: expected one replay file, found ${#files[@]}"; continue; fi
  timeout -k 5 60 "$bin" --headless --trace --replay "${files[0]}" >"$work/$side-file.trace" || true
  cmp -s <(awk -v f="$first" '$1 >= f' "$work/$side.trace") "$work/$side-file.trace" ||
    { complain "$side: the replay file's trace differs:"; diff <(awk -v f="$first" '$1 >= f' "$work/$side.trace") "$work/$side-file.trace" | head; }
done
echo "two windows: $(wc -l <"$work/host.trace") trace lines, $(grep -c ' fire ' "$work/host.trace") shots, $(grep ' phase KO\| phase DoubleKO' "$work/host.trace" | head -1)"
exit $fail
