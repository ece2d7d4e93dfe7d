#!/usr/bin/env bash
# The title menu in a real window under Xvfb, driven by xdotool: red's shoot
# key is bound to Space in SETTINGS > KEYS and the game is left; started
# again, Space starts and plays a match while W starts and shoots nothing,
# the record names W for the Space presses, and it replays headless to the
# same trace. Last, that match is chosen on the REPLAYS page and played in
# the window, and the title comes back.
#
#   xvfb_menu.sh GAME ASSETS
set -euo pipefail
export SDL_AUDIODRIVER=dummy
# As in xvfb_session.sh: leaks are checked on the headless runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tap() {
  xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.2
}

# Starts the game with "$@" and waits until it has shown frame 30 (its
# assets loaded, its loop reading keys); no window manager runs here, so the
# pointer gives it the keyboard.
start() {
  cd "$assets"
  rm -f "$work/ready.png"
  "$bin" -window --trace --seed 9 --screenshot "30:$work/ready.png" "$@" >"$work/live.trace" 2>"$work/live.err" &
  pid=$!
  for _ in $(seq 600); do
    [[ -s "$work/ready.png" ]] && break
    sleep 0.1
  done
  [[ -s "$work/ready.png" ]] || { echo "the game did not show frame 30: $(cat "$work/live.err")"; kill $pid; return 1; }
  xdotool mousemove 400 300
  sleep 0.3
}

session() {
  # Menu, SETTINGS (seventh entry), KEYS, down to SHOOT, Enter, then Space.
  start
  tap Return
  for _ in 1 2 3 4 5 6; do tap Down; done
  tap Return; tap Return
  tap Down; tap Down; tap Return
  tap space
  import -window root "$work/keys.png"
  tap Escape; tap Escape; tap Escape
  tap Escape  # the title: quits
  wait $pid

  start --record "$work/rec.keys"
  tap w          # red's forward now, and on the title nothing
  sleep 0.3
  tap space      # starts the match
  sleep 4        # the round's introduction
  tap w
  sleep 0.5
  tap space      # shoots
  sleep 0.5
  tap Escape
  wait $pid
  cp "$work/live.trace" "$work/match.trace"

  # Menu, REPLAYS (sixth entry), the newest; it plays until Escape.
  start
  tap Return
  for _ in 1 2 3 4 5; do tap Down; done
  tap Return
  import -window root "$work/replays.png"
  tap Return
  sleep 2
  import -window root "$work/replay.png"
  tap Escape
  sleep 0.5
  tap Escape  # the title again: quits
  wait $pid
}
if [[ "${1:-}" == "--session" ]]; then
  bin=$2 assets=$3 work=$4
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  session
  exit
fi

bin=$(realpath "$1")
assets=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 800x600x24 -noreset" "$0" --session "$bin" "$assets" "$work"

fail=0
settings="$work/config/hollowdrawn/settings"
grep -qx 'red-shoot=Space' "$settings" || { echo "red-shoot=Space was not saved:"; cat "$settings"; fail=1; }
trace="$work/match.trace"
starts=$(grep -c ' scene battle$' "$trace" || true)
shots=$(grep -c ' fire red ' "$trace" || true)
presses=$(grep -c ' W down$' "$work/rec.keys" || true)
[[ $starts == 1 ]] || { echo "$starts matches started, expected 1"; fail=1; }
[[ $shots == 1 ]] || { echo "red fired $shots times, expected once"; fail=1; }
[[ $presses == 2 ]] || { echo "the record holds $presses presses of red's shoot, expected the 2 of Space"; fail=1; }
first_press=$(awk '$2 == "W" && $3 == "down" {print $1; exit}' "$work/rec.keys")
grep -q "^$first_press scene battle\$" "$trace" || { echo "the match did not start with the first Space (frame $first_press)"; fail=1; }
tail -n1 "$trace" | grep -q ' exit 0$' || { echo "the session did not end with exit 0"; fail=1; }
cd "$assets"
timeout 60 "$bin" --headless --trace --seed 9 --input "$work/rec.keys" >"$work/replay.trace" || true
if ! cmp -s "$trace" "$work/replay.trace"; then
  echo "replay differs from the live session:"; diff "$trace" "$work/replay.trace" | head -n 20; fail=1
fi
replays=$(find "$work/data/hollowdrawn/replays" -name '*.replay' | wc -l)
[[ $replays == 1 ]] || { echo "$replays replays were kept, expected the one match"; fail=1; }
# The replay played from the menu is no frame of the run's own: nothing of
# it is traced, and the run ends well.
if grep -q ' scene battle$' "$work/live.trace" || ! tail -n1 "$work/live.trace" | grep -q ' exit 0$'; then
  echo "the run that played the replay traced it or did not end well:"; tail -n 5 "$work/live.trace"; cat "$work/live.err"; fail=1
fi
[[ -n "${HOLLOWDRAWN_MENU_SHOTS:-}" ]] && cp "$work"/*.png "$HOLLOWDRAWN_MENU_SHOTS"/
echo "menu session: $(wc -l <"$trace") trace lines, $(wc -l <"$work/rec.keys") key changes"
exit $fail
