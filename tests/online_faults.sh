#!/usr/bin/env bash
# What goes wrong between two machines, with the real game on loopback: a
# machine killed mid-match, a player who leaves with Escape, nobody
# answering, no such machine, a port already taken. Each ends with one clear
# line on stderr within its time, never a hang.
#
#   online_faults.sh GAME ASSETS
set -euo pipefail
game=$1 assets=$2
export SDL_AUDIODRIVER=dummy
# shellcheck source=tests/online_common.sh
source "$(dirname "$0")/online_common.sh"
cd "$assets"
fail=0
complain() { echo "$*"; fail=1; }
# expect NAME CODE TEXT SECONDS STARTED: the run's exit code, its stderr's last
# line and how long it took.
expect() {
  local name=$1 code=$2 text=$3 limit=$4 started=$5 got=$6
  local took=$((SECONDS - started))
  local said
  said=$(tail -n1 "$work/$name.err")
  [[ $got -eq $code ]] || complain "$name: exit $got, expected $code ($said)"
  [[ "$said" == "$text" ]] || complain "$name: said '$said', expected '$text'"
  ((took <= limit)) || complain "$name: took $took s, more than $limit"
  echo "$name: exit $got after $took s: $said"
}
play() { timeout -k 2 60 "$game" --headless --trace "$@"; }

# A machine killed mid-match: the other gives up within the 5 s timeout.
port=$(free_port)
started=$SECONDS
play --host="$port" --no-announce --seed 3 >"$work/killed.trace" 2>"$work/killed.err" &
host=$!
pids+=($host)
sleep 0.3
"$game" --headless --join "127.0.0.1:$port" >/dev/null 2>&1 &
victim=$!
disown "$victim"  # killed on purpose: no word from the shell about it
pids+=($victim)
sleep 3
kill -9 "$victim"
killed_at=$SECONDS
code=0
wait "$host" || code=$?
expect killed 1 "hollowdrawn: CONNECTION LOST" 10 "$killed_at" "$code"

# A player leaves with Escape: the other confirms what it can and says so.
port=$(free_port)
printf '300 UP down\n302 UP up\n400 ESCAPE down\n' >"$work/leave.keys"
started=$SECONDS
play --host="$port" --no-announce --seed 3 --record "$work/host.keys" >"$work/left.trace" 2>"$work/left.err" &
host=$!
pids+=($host)
sleep 0.3
code=0
play --join "127.0.0.1:$port" --input "$work/leave.keys" >"$work/leaver.trace" 2>"$work/leaver.err" || code=$?
[[ $code -eq 0 ]] || complain "leaver: exit $code"
code=0
wait "$host" || code=$?
expect left 0 "hollowdrawn: OPPONENT LEFT" 15 "$started" "$code"
last=$(tail -n1 "$work/leaver.trace" | cut -d' ' -f1)
diff <(awk -v n="$last" '$1 < n' "$work/left.trace") <(awk -v n="$last" '$1 < n' "$work/leaver.trace") >/dev/null ||
  complain "left: the two traces differ before the leaver's last frame"
grep -q 'UP down' "$work/host.keys" || complain "left: the leaver's keys are not in the host's record"

# Nobody answers at that port.
port=$(free_port)
started=$SECONDS
code=0
play --join "127.0.0.1:$port" >/dev/null 2>"$work/nobody.err" || code=$?
expect nobody 1 "hollowdrawn: NO GAME ANSWERED AT 127.0.0.1:$port" 15 "$started" "$code"

# No such machine.
started=$SECONDS
code=0
play --join no-such-machine.invalid >/dev/null 2>"$work/nowhere.err" || code=$?
expect nowhere 1 "hollowdrawn: --join: cannot find the machine no-such-machine.invalid" 5 "$started" "$code"

# The port is taken by another program.
python3 -c 'import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 0))
print(s.getsockname()[1], flush=True)
time.sleep(15)' >"$work/taken.port" &
pids+=($!)
disown $!
for _ in $(seq 50); do [[ -s "$work/taken.port" ]] && break; sleep 0.1; done
port=$(cat "$work/taken.port")
started=$SECONDS
code=0
play --host="$port" --no-announce >/dev/null 2>"$work/taken.err" || code=$?
expect taken 1 "hollowdrawn: --host: UDP port $port is in use or not allowed" 5 "$started" "$code"

exit $fail
