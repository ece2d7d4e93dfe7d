#!/usr/bin/env bash
# Two headless games meet by room code through hollowdrawn-lobby on
# loopback: the host prints its code, the joiner types it in lower case, and
# both play a scripted stretch whose traces agree with each other and with
# the replay of the record, each naming the same path; a watcher finds the
# match by the same code and traces it as the host does. Then what a player
# sees when the lobby is not there: a wrong code, a host told within 5 s that
# still takes a direct joiner, and a joiner by code that ends with one line.
#
#   online_lobby.sh GAME LOBBY ASSETS FIXTURES
set -euo pipefail
game=$1 lobby=$2 assets=$3 fixtures=$4
export SDL_AUDIODRIVER=dummy
# shellcheck source=tests/online_common.sh
source "$(dirname "$0")/online_common.sh"
cd "$assets"
fail=0
complain() { echo "$*"; fail=1; }
now_ms() { date +%s%3N; }
# wait_for FILE PATTERN TENTHS: whether the pattern shows up in time.
frames=1200
seed=11

lobby_port=$(free_port)
"$lobby" --port "$lobby_port" 2>"$work/lobby.log" &
lobby_pid=$!
pids+=("$lobby_pid")
wait_for "$work/lobby.log" "listening on $lobby_port" 50 || { echo "the lobby did not start: $(cat "$work/lobby.log")"; exit 1; }

# A match by code.
host_port=$(free_port)
timeout -k 5 90 "$game" --headless --host="$host_port" --no-announce --lobby "127.0.0.1:$lobby_port" --seed "$seed" --trace --stats \
  --frames "$frames" --input "$fixtures/online_red.keys" --record "$work/host.keys" >"$work/host.trace" 2>"$work/host.err" &
host=$!
pids+=("$host")
wait_for "$work/host.err" '^hollowdrawn: room code ' 100 || complain "the host printed no room code: $(cat "$work/host.err")"
code=$(sed -n 's/^hollowdrawn: room code \([2-9A-HJ-NP-Z]\{6\}\)$/\1/p' "$work/host.err")
[[ $(grep -c 'room code' "$work/host.err") -eq 1 ]] || complain "the room code line is not printed exactly once"
timeout -k 5 90 "$game" --headless --watch "$code" --lobby "127.0.0.1:$lobby_port" --trace --stats --frames "$frames" \
  >"$work/watch.trace" 2>"$work/watch.err" &
watcher=$!
pids+=("$watcher")
wait_for "$work/lobby.log" "room $code: .* comes to watch" 100 || complain "the watcher did not look the room up"
joined=0
timeout -k 5 90 "$game" --headless --join "$(tr A-Z a-z <<<"$code")" --lobby "127.0.0.1:$lobby_port" --trace --stats \
  --frames "$frames" --input "$fixtures/online_blue.keys" --record "$work/join.keys" >"$work/join.trace" 2>"$work/join.err" ||
  joined=$?
hosted=0
wait "$host" || hosted=$?
watched=0
wait "$watcher" || watched=$?
[[ $hosted -eq 0 ]] || complain "host exit $hosted: $(cat "$work/host.err")"
[[ $joined -eq 0 ]] || complain "joiner exit $joined: $(cat "$work/join.err")"
[[ $watched -eq 0 ]] || complain "watcher exit $watched: $(cat "$work/watch.err")"
cmp -s "$work/host.trace" "$work/watch.trace" || complain "the watcher by code traced otherwise than the host"
diff <(head -n -1 "$work/host.trace") <(head -n -1 "$work/join.trace") >"$work/diff" ||
  { complain "the two traces differ:"; head -n 20 "$work/diff"; }
cmp -s "$work/host.keys" "$work/join.keys" || complain "the two records differ"
timeout -k 5 60 "$game" --headless --seed "$seed" --trace --frames "$frames" --input "$work/host.keys" \
  >"$work/replay.trace" 2>"$work/replay.err" || complain "the replay failed: $(cat "$work/replay.err")"
cmp -s "$work/host.trace" "$work/replay.trace" || complain "the replay differs from the host"
host_path=$(figure host path) join_path=$(figure join path)
# On one machine the joiner reaches the host by loopback (direct) or by one
# of the machine's own addresses (lan), never through the relay.
[[ $host_path == "$join_path" ]] || complain "the host says path=$host_path, the joiner path=$join_path"
[[ $host_path == lan || $host_path == direct ]] || complain "path=$host_path on one machine"
grep -q "room $code: .* joins " "$work/lobby.log" || complain "the lobby did not introduce the two: $(cat "$work/lobby.log")"
echo "by code $code: host $(grep '^online:' "$work/host.err")"
echo "by code $code: joiner $(grep '^online:' "$work/join.err")"
echo "by code $code: watcher $(grep '^online:' "$work/watch.err")"
[[ $(figure watch path) == lan || $(figure watch path) == direct ]] || complain "the watcher says path=$(figure watch path)"

# A code nobody was given, to watch: one line, exit 1.
code=0
timeout -k 5 30 "$game" --headless --watch 222222 --lobby "127.0.0.1:$lobby_port" >/dev/null 2>"$work/nowatch.err" || code=$?
[[ $code -eq 1 && $(cat "$work/nowatch.err") == "hollowdrawn: NO ROOM HAS THAT CODE" ]] ||
  complain "watching a wrong code: exit $code, said '$(cat "$work/nowatch.err")'"

# A code nobody was given: the lobby answers, and the joiner ends with its word.
started=$(now_ms)
code=0
timeout -k 5 30 "$game" --headless --join 222222 --lobby "127.0.0.1:$lobby_port" >/dev/null 2>"$work/wrong.err" || code=$?
[[ $code -eq 1 && $(cat "$work/wrong.err") == "hollowdrawn: NO ROOM HAS THAT CODE" ]] ||
  complain "wrong code: exit $code, said '$(cat "$work/wrong.err")'"
echo "wrong code: exit $code after $(($(now_ms) - started)) ms: $(cat "$work/wrong.err")"

# No lobby at that port. The host says so within 5 s of starting and still
# plays a joiner who comes by its address.
dead_port=$(free_port)
host_port=$(free_port)
started=$(now_ms)
timeout -k 5 60 "$game" --headless --host="$host_port" --no-announce --lobby "127.0.0.1:$dead_port" --seed 3 --trace --frames 300 \
  >"$work/alone.trace" 2>"$work/alone.err" &
host=$!
pids+=("$host")
told="hollowdrawn: THE LOBBY AT 127.0.0.1:$dead_port DOES NOT ANSWER - WAITING FOR DIRECT JOINERS ON PORT $host_port"
if wait_for "$work/alone.err" 'DOES NOT ANSWER' 100; then
  took=$(($(now_ms) - started))
  ((took <= 5000)) || complain "the host was told after $took ms, more than 5 s"
  grep -qxF "$told" "$work/alone.err" || complain "the host said '$(cat "$work/alone.err")', not '$told'"
  echo "no lobby, host: told after $took ms"
else
  complain "the host never said the lobby does not answer: $(cat "$work/alone.err")"
fi
code=0
timeout -k 5 60 "$game" --headless --join "127.0.0.1:$host_port" --trace --frames 300 --stats >"$work/direct.trace" \
  2>"$work/direct.err" || code=$?
hosted=0
wait "$host" || hosted=$?
((code == 0 && hosted == 0)) || complain "no lobby, direct join: joiner exit $code, host exit $hosted: $(cat "$work/direct.err")"
diff <(head -n -1 "$work/alone.trace") <(head -n -1 "$work/direct.trace") >/dev/null || complain "no lobby: the traces differ"
[[ $(figure direct path) == lan ]] || complain "a direct join on loopback says path=$(figure direct path), not lan"

# A joiner by code with no lobby: one line, exit 1, within about 5 s.
started=$(now_ms)
code=0
timeout -k 5 30 "$game" --headless --join K7M2QX --lobby "127.0.0.1:$dead_port" >/dev/null 2>"$work/nolobby.err" || code=$?
took=$(($(now_ms) - started))
said=$(cat "$work/nolobby.err")
[[ $code -eq 1 && $said == "hollowdrawn: THE LOBBY AT 127.0.0.1:$dead_port DOES NOT ANSWER" ]] ||
  complain "no lobby, joiner by code: exit $code, said '$said'"
((took <= 6000)) || complain "no lobby, joiner by code: took $took ms"
echo "no lobby, joiner by code: exit $code after $took ms: $said"

kill -TERM "$lobby_pid"
wait "$lobby_pid" || complain "the lobby did not end cleanly: $(tail -n 3 "$work/lobby.log")"
exit $fail
