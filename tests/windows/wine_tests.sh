#!/usr/bin/env bash
# The Windows build under wine, against the Linux build of the same tree:
#   - scripted sessions (two players, the computer, a long random one) print
#     the same trace and end with the same exit code;
#   - a window opens on Xvfb and its first title frame equals the Linux one;
#   - a Windows host and a Linux joiner play a match on loopback, by address
#     and by room code through the lobby, to equal traces (the host with
#     --no-announce: no beacon on the machine's networks, no router asked);
#   - a replay the Windows game keeps of a whole match replays under Linux
#     to the same trace;
#   - a damaged settings file and a file that is no replay get the same
#     one-line outcome.
#
#   wine_tests.sh WINDOWS_EXE LINUX_GAME LINUX_LOBBY ASSETS FIXTURES WINEPREFIX
set -euo pipefail
exe=$1 game=$2 lobby=$3 assets=$4 fixtures=$5
export WINEPREFIX=$6 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" SDL_AUDIODRIVER=dummy
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/online_common.sh
source "$here/online_common.sh"
xvfb=""
stop_all() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  wineserver -k 2>/dev/null || true
  cleanup
}
trap stop_all EXIT

fail=0
complain() { echo "FAIL: $*"; fail=1; }
wait_for() {
  for _ in $(seq "$3"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# win ARGS...: the Windows game, with the Linux game's switches.
win() { timeout -k 5 "${limit:-120}" wine "$exe" "$@"; }
lin() { timeout -k 5 "${limit:-120}" "$game" "$@"; }

# One display for every run: wine's own windows need one even when the game makes none.
for n in $(seq 90 140); do [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break; done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
# A wineserver still up from a run without a display (the build's listing of
# the rules' tests, say) keeps its windowless desktop for every window here.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  wineboot -i >/dev/null 2>&1
fi
appdata=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -type d -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n1)
[[ -n "$appdata" ]] || { echo "no AppData\\Roaming in $WINEPREFIX"; exit 1; }

cd "$assets"

# --- scripted sessions --------------------------------------------------------
sort -s -n -k1,1 "$fixtures/online_red.keys" "$fixtures/online_blue.keys" | grep -v '^#' >"$work/two.keys"
# A long random session: every key pressed and let go at random frames.
awk 'BEGIN { srand(29); split("W A S D UP DOWN LEFT RIGHT", k, " "); f = 0
  for (i = 0; i < 4000; i++) { f += int(rand() * 6); key = k[int(rand() * 8) + 1]
    print f, key, (rand() < 0.5 ? "down" : "up") } }' >"$work/random.keys"
sessions=(
  "two players|--seed 11 --frames 2600 --input $work/two.keys"
  "the computer|--seed 5 --frames 3000 --cpu blue --cpu-level 3 --input $fixtures/online_red.keys"
  "a long random one|--seed 29 --frames 24000 --input $work/random.keys"
)
for session in "${sessions[@]}"; do
  name=${session%%|*}
  read -r -a args <<<"${session#*|}"
  lcode=0 wcode=0
  lin --headless --trace "${args[@]}" >"$work/linux.trace" 2>"$work/linux.err" || lcode=$?
  win --headless --trace --stats "${args[@]}" >"$work/windows.trace" 2>"$work/windows.err" || wcode=$?
  [[ $lcode -eq $wcode ]] || complain "$name: exit $wcode under Windows, $lcode under Linux"
  cmp -s "$work/linux.trace" "$work/windows.trace" ||
    { complain "$name: the traces differ"; diff "$work/linux.trace" "$work/windows.trace" | head -n 10; }
  grep -qE '^stats: frames [0-9]+ interval_ms ' "$work/windows.err" ||
    complain "$name: no --stats line on stderr: $(head -c 300 "$work/windows.err")"
  echo "$name: $(wc -l <"$work/windows.trace") trace lines, exit $wcode, $(tail -n1 "$work/windows.err")"
done

# --- bad input: the same one-line outcome -----------------------------------
printf 'nothing like a replay\n' >"$work/not.replay"
bad=(
  "a file that is no replay|--headless --replay $work/not.replay"
  "a malformed switch|--headless --frames x"
  "a key script with a bad line|--headless --input $work/not.replay"
)
for case in "${bad[@]}"; do
  name=${case%%|*}
  read -r -a args <<<"${case#*|}"
  lcode=0 wcode=0
  lin "${args[@]}" >/dev/null 2>"$work/linux.err" || lcode=$?
  win "${args[@]}" >/dev/null 2>"$work/windows.err" || wcode=$?
  [[ $lcode -eq $wcode && $lcode -ne 0 ]] || complain "$name: exit $wcode under Windows, $lcode under Linux"
  cmp -s "$work/linux.err" "$work/windows.err" ||
    complain "$name: Linux says '$(cat "$work/linux.err")', Windows '$(cat "$work/windows.err")'"
  [[ $(wc -l <"$work/windows.err") -eq 1 ]] || complain "$name: not one line: $(cat "$work/windows.err")"
done
# A damaged settings file, read by a window run; the paths differ, the rest must not.
mkdir -p "$work/config/hollowdrawn" "$appdata/hollowdrawn"
printf 'music-volume=140\nred-shoot\n' | tee "$work/config/hollowdrawn/settings" >"$appdata/hollowdrawn/settings"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" lin -window --frames 3 >/dev/null 2>"$work/linux.err" || true
win -window --frames 3 >/dev/null 2>"$work/windows.err" || true
# (A run that says nothing must reach the complaint, not end the script under set -e.)
said_linux=$(sed -n 's/^hollowdrawn: settings: [^:]*: /hollowdrawn: settings: PATH: /p' "$work/linux.err")
said_windows=$(sed -n 's/^hollowdrawn: settings: .*hollowdrawn.settings: /hollowdrawn: settings: PATH: /p' "$work/windows.err")
[[ -n "$said_linux" && "$said_linux" == "$said_windows" ]] ||
  complain "damaged settings: Linux says '$(cat "$work/linux.err")', Windows '$(cat "$work/windows.err")'"
grep -q 'hollowdrawn\\settings' "$work/windows.err" || complain "the settings are not in %APPDATA%\\hollowdrawn: $(cat "$work/windows.err")"
rm -f "$appdata/hollowdrawn/settings"

# --- a window, and its first title frame ------------------------------------
lin -window --frames 3 --screenshot 1:"$work/linux.png" >/dev/null 2>"$work/linux.err" || complain "the Linux window run failed: $(cat "$work/linux.err")"
win -window --frames 3 --screenshot 1:"$work/windows.png" >/dev/null 2>"$work/windows.err" || complain "the Windows window run failed: $(cat "$work/windows.err")"
if [[ -f "$work/linux.png" && -f "$work/windows.png" ]]; then
  differing=$(compare -metric AE "$work/linux.png" "$work/windows.png" null: 2>&1 || true)
  [[ "$differing" == 0 ]] || complain "the first title frames differ in $differing pixels"
  [[ -n "${WINE_SCREENSHOT:-}" ]] && cp "$work/windows.png" "$WINE_SCREENSHOT"
else
  complain "no screenshot of the title frame"
fi

# --- online: a Windows host, a Linux joiner ----------------------------------
# play_online NAME HOST_SWITCHES JOIN_SWITCHES: a whole match, Windows hosting.
play_online() {
  local name=$1 frames=2600 hcode=0 jcode=0
  read -r -a host_args <<<"$2"
  read -r -a join_args <<<"$3"
  : >"$work/host.err"
  limit=150 win --headless "${host_args[@]}" --no-announce --seed 11 --trace --stats --frames "$frames" --input "$fixtures/online_red.keys" \
    >"$work/host.trace" 2>"$work/host.err" &
  local host=$!
  pids+=("$host")
  if [[ "$3" == *CODE* ]]; then
    wait_for "$work/host.err" '^hollowdrawn: room code ' 300 || complain "$name: the host printed no room code: $(cat "$work/host.err")"
    local code
    code=$(sed -n 's/^hollowdrawn: room code \([2-9A-HJ-NP-Z]\{6\}\)$/\1/p' "$work/host.err")
    join_args=("${join_args[@]/CODE/$code}")
  else
    sleep 3  # wine's start; the joiner retries its connection meanwhile
  fi
  limit=150 lin --headless "${join_args[@]}" --trace --frames "$frames" --input "$fixtures/online_blue.keys" \
    >"$work/join.trace" 2>"$work/join.err" || jcode=$?
  wait "$host" || hcode=$?
  [[ $hcode -eq 0 && $jcode -eq 0 ]] || complain "$name: host exit $hcode ($(tail -n2 "$work/host.err")), joiner exit $jcode ($(tail -n2 "$work/join.err"))"
  grep -q ' phase MatchOver ' "$work/host.trace" || complain "$name: the match did not reach its result"
  diff <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >"$work/diff" ||
    { complain "$name: the two traces differ"; head -n 10 "$work/diff"; }
  echo "$name: host $(grep '^online:' "$work/host.err" || true)"
}
host_port=$(free_port)
play_online "by address" "--host=$host_port" "--join 127.0.0.1:$host_port"
lobby_port=$(free_port)
"$lobby" --port "$lobby_port" 2>"$work/lobby.log" &
pids+=($!)
wait_for "$work/lobby.log" "listening on $lobby_port" 50 || complain "the lobby did not start: $(cat "$work/lobby.log")"
host_port=$(free_port)
play_online "by room code" "--host=$host_port --lobby 127.0.0.1:$lobby_port" "--join CODE --lobby 127.0.0.1:$lobby_port"

# --- a replay kept by the Windows game, played under Linux -------------------
rm -rf "$appdata/hollowdrawn/replays"
limit=300 win -window --seed 11 --frames 2600 --input "$work/two.keys" --trace >"$work/window.trace" 2>"$work/window.err" ||
  complain "the Windows window match failed: $(cat "$work/window.err")"
# The script runs on past the match into a second one, kept too when the run ends; the
# first kept (names are the times they were kept) is the whole match.
kept=$(find "$appdata/hollowdrawn/replays" -name '*.replay' 2>/dev/null | sort | head -n1 || true)
if [[ -z "$kept" ]]; then
  complain "the Windows game kept no replay in %APPDATA%\\hollowdrawn\\replays"
else
  lin --headless --trace --replay "$kept" >"$work/replay.trace" 2>"$work/replay.err" ||
    complain "the Linux game did not replay it: $(cat "$work/replay.err")"
  # The match's lines, exit aside, are those the Windows game printed as it played.
  head -n -1 "$work/replay.trace" >"$work/match.lines"
  grep -q ' phase MatchOver ' "$work/match.lines" || complain "the replay does not reach the match's result"
  grep -Fxf "$work/match.lines" "$work/window.trace" | cmp -s - "$work/match.lines" ||
    complain "the replay's trace is not the match the Windows game played"
  echo "replay: $(basename "$kept"), $(wc -l <"$work/match.lines") lines of the match"
fi

exit $fail
