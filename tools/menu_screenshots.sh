#!/usr/bin/env bash
# Photographs every page of the title menu in a real window under Xvfb,
# driven with xdotool as a person would, into OUTDIR (one PNG a page). The
# game gets a settings and a data folder of its own, with one short match
# played first so that the REPLAYS page has something to list. Given the
# lobby program, a lobby on loopback gives HOST ONLINE a room code to show.
#
#   tools/menu_screenshots.sh GAME ASSETS OUTDIR [LOBBY]
set -euo pipefail

tap() {
  xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.25
}
shot() {
  sleep 0.3
  import -window root "$out/$1.png"
}

# Starts the game and waits until it shows frame 30 (its loop reads keys).
start() {
  rm -f "$work/ready.png"
  # Quiet: the machine's networks and router hear nothing of HOST ONLINE.
  (cd "$assets" && exec "$bin" -window --no-announce --screenshot "30:$work/ready.png" "$@") 2>"$work/game.err" &
  pid=$!
  for _ in $(seq 600); do
    [[ -s "$work/ready.png" ]] && break
    sleep 0.1
  done
  [[ -s "$work/ready.png" ]] || { echo "the game did not start: $(cat "$work/game.err")" >&2; exit 1; }
  xdotool mousemove 400 300
  sleep 0.3
}

session() {
  start
  tap w; sleep 3; tap Escape  # a short match, kept as a replay
  wait "$pid" || true

  start
  shot 01_title
  tap Return; shot 02_main
  tap Down; tap Return; shot 03_play_the_computer
  tap Escape; tap Down; tap Down; tap Return
  xdotool type --delay 120 k7m2qx; shot 04_join_online
  tap Escape; tap Down; tap Return
  xdotool type --delay 120 192.168.1.20; shot 05_watch
  tap Escape; tap Down; tap Return; shot 06_replays
  tap Escape; tap Down; tap Return; shot 07_settings
  tap Return; shot 08_keys
  tap Down; tap Down; tap Return; shot 09_keys_waiting_for_a_key
  tap Up; shot 10_keys_taken_key_refused
  tap Escape; tap Escape
  tap Down; tap Return
  xdotool keydown a keydown Right; sleep 0.4; shot 11_key_test
  xdotool keyup a keyup Right; sleep 0.2
  tap Escape
  for _ in 1 2 3 4 5; do tap Down; done
  tap Return; shot 12_lobby
  tap Escape; tap Escape; tap Escape
  if [[ -n $lobby ]]; then
    tap Return; tap Down; tap Down; tap Return  # HOST ONLINE
    sleep 2; shot 13_host_waiting_with_a_room_code
    tap Escape; sleep 0.5
  fi
  tap Escape  # the title: quits
  wait "$pid" || true
}

if [[ "${1:-}" == "--session" ]]; then
  bin=$2 assets=$3 out=$4 work=$5 lobby=${6:-}
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy
  if [[ -n $lobby ]]; then
    "$lobby" --port 27990 --relay-ports 27991-27999 2>"$work/lobby.err" &
    lobby_pid=$!
    trap 'kill $lobby_pid 2>/dev/null || true' EXIT
    mkdir -p "$work/config/hollowdrawn"
    echo "lobby=127.0.0.1:27990" >"$work/config/hollowdrawn/settings"
  fi
  session
  exit
fi

[[ $# == 3 || $# == 4 ]] || { echo "usage: $0 GAME ASSETS OUTDIR [LOBBY]" >&2; exit 2; }
bin=$(realpath "$1")
assets=$(realpath "$2")
mkdir -p "$3"
out=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lobby=${4:+$(realpath "$4")}
xvfb-run -a -s "-screen 0 800x600x24" "$0" --session "$bin" "$assets" "$out" "$work" "$lobby"
ls "$out"
