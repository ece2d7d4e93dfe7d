#!/usr/bin/env bash
# Games found on one network without a lobby, in the network namespaces of
# nat_homes.sh (the beacons go to those networks only): homes c5 and s1 sit
# on one segment behind router 5, a1 behind router 1.
#
#   lan_nat.sh GAME LAN_FLOOD ASSETS FIXTURES
#
# Cases: `--lan` in c5 lists the host waiting in s1 (and not one hosting
# with --no-announce), a1 on another network lists nothing; c5 joins the
# address listed and the two play a whole match to equal traces over path
# lan; a flood of forged and damaged beacons leaves `--lan` a bounded list
# of clean lines, in its usual time. Needs root; exit 77 where namespaces
# cannot be made. Removes everything it made on every exit.
set -euo pipefail
game_bin=$(readlink -f "$1")
flood_bin=$(readlink -f "$2")
assets=$(readlink -f "$3")
fixtures=$(readlink -f "$4")
export SDL_AUDIODRIVER=dummy
# shellcheck source=tests/nat_homes.sh
source "$(dirname "$0")/nat_homes.sh"
cd "$assets"
seed=11
frames=2500
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
lan() { inside "$1" timeout -k 5 30 "$game_bin" --lan; }

inside s1 timeout -k 5 150 "$game_bin" --headless --host --seed $seed --trace --stats --frames $frames \
  --input "$fixtures/online_red.keys" --record "$work/host.keys" >"$work/host.trace" 2>"$work/host.err" &
host_pid=$!
pids+=("$host_pid")
inside s1 timeout -k 5 150 "$game_bin" --headless --host=27801 --no-announce --frames 1 2>/dev/null &
pids+=($!)

# The first listing that holds the host: how long finding it took.
started=$SECONDS
found=""
for _ in $(seq 20); do  # each --lan listens 2 s
  listed=$(lan c5)
  found=$(grep -m1 -o '^10\.0\.5\.3:27725 ' <<<"$listed" | tr -d ' ' || true)
  [[ -n $found ]] && break
done
echo "c5 --lan after $((SECONDS - started)) s: ${listed:-(nothing)}"
[[ -n $found ]] || fail "c5 never listed the host in s1"
grep -q ':27801 ' <<<"$listed" && fail "the host with --no-announce was listed"
grep -qE '^10\.0\.5\.3:27725 [A-Z0-9._?-]{1,16} waiting [0-9]+ s$' <<<"$listed" || fail "the host's line is not ADDRESS:PORT NAME waiting N s"
other=$(lan a1)
[[ -z $other ]] || fail "a1, on another network, listed: $other"

if [[ -n $found ]]; then
  jrc=0
  inside c5 timeout -k 5 150 "$game_bin" --headless --join "$found" --trace --stats --frames $frames \
    --input "$fixtures/online_blue.keys" >"$work/join.trace" 2>"$work/join.err" || jrc=$?
  hrc=0
  wait "$host_pid" || hrc=$?
  ((hrc == 0 && jrc == 0)) || fail "exit codes host $hrc, joiner $jrc"
  diff -q <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >/dev/null || fail "the two traces differ"
  grep -q ' phase MatchOver ' "$work/host.trace" || fail "the match did not reach its result"
  grep -q '^online: path=lan ' "$work/join.err" || fail "the joiner's path is not lan: $(grep '^online:' "$work/join.err")"
  timeout -k 5 60 "$game_bin" --headless --seed $seed --trace --frames $frames --input "$work/host.keys" \
    >"$work/replay.trace" 2>/dev/null && cmp -s "$work/host.trace" "$work/replay.trace" ||
    fail "the replay of the record differs from the host's trace"
fi

# A flood at c5's finder while it lists: at most a screenful of clean lines.
inside c5 timeout -k 5 30 "$game_bin" --lan >"$work/flooded" 2>"$work/flooded.err" &
lan_pid=$!
pids+=("$lan_pid")
sleep 0.3
begun=$SECONDS
sent=$(inside s1 "$flood_bin" 10.0.5.2 27724 50000)
lrc=0
wait "$lan_pid" || lrc=$?
echo "flood: $sent forged beacons; --lan ended after $((SECONDS - begun)) s with $(wc -l <"$work/flooded") line(s)"
((lrc == 0)) || fail "--lan under the flood ended with $lrc: $(cat "$work/flooded.err")"
(($(wc -l <"$work/flooded") <= 6)) || fail "more than a screenful listed under the flood"
if grep -vqE '^10\.0\.5\.3:[0-9]+ [A-Z0-9._?-]{0,16} waiting [0-9]+ s$' "$work/flooded"; then
  fail "a forged line came through unclean: $(grep -vE '^10\.0\.5\.3:[0-9]+ [A-Z0-9._?-]{0,16} waiting [0-9]+ s$' "$work/flooded" | head -1)"
fi

# The same flood at a game in a window showing JOIN ONLINE: it keeps its
# frame rate: its median frame interval stays under two frames of 17 ms
# (generous, for a busy machine; a frame stuck reading would show).
menu_flood() {
  cat >"$work/menu.sh" <<'MENU'
#!/usr/bin/env bash
set -eu
work=$1 game=$2 flood=$3
export XDG_CONFIG_HOME=$work/cfg XDG_DATA_HOME=$work/data
"$game" -window --stats --screenshot "30:$work/ready.png" 2>"$work/menu.err" &
pid=$!
for _ in $(seq 300); do [[ -s $work/ready.png ]] && break; sleep 0.1; done
tap() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.25; }
tap Return; tap Down; tap Down; tap Down; tap Return  # JOIN ONLINE
sleep 1
for _ in 1 2 3 4 5; do "$flood" 10.0.5.2 27724 100000 >/dev/null; done
import -window root "$work/flooded.png" 2>/dev/null || true
for _ in 1 2 3 4; do tap Escape; done
wait "$pid"
MENU
  chmod +x "$work/menu.sh"
  inside s1 timeout -k 5 60 "$game_bin" --headless --host --frames 1 2>/dev/null &
  pids+=($!)
  # xdotool and the flood run inside c5 too: the window's display is there.
  inside c5 timeout -k 5 120 xvfb-run -a -s "-screen 0 800x600x24 -noreset" "$work/menu.sh" "$work" "$game_bin" "$flood_bin" ||
    { fail "the window under the flood: $(cat "$work/menu.err" 2>/dev/null)"; return; }
  local median
  median=$(grep -o 'interval_ms min [0-9.]* median [0-9.]*' "$work/menu.err" | awk '{print $5}')
  echo "JOIN ONLINE under a flood of 500000 beacons: median frame interval ${median:-?} ms"
  awk -v m="${median:-999}" 'BEGIN { exit !(m < 34) }' || fail "the menu's frames slowed under the flood: ${median:-?} ms"
}
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  menu_flood
else
  echo "no xvfb-run or xdotool: the window under the flood is not tried"
fi

if ((failures)); then
  for f in host.err join.err; do echo "--- $f" >&2; cat "$work/$f" >&2 2>/dev/null || true; done
  exit 1
fi
echo "ok"
