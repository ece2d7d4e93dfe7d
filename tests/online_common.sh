# Sourced by the online test scripts and bench/online.sh: a scratch folder
# and the processes started (add their ids to `pids`), both removed on every
# exit, and a free UDP port.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A UDP port on loopback free a moment ago; a clash only fails this run.
# wait_for FILE PATTERN TENTHS: until a line of FILE matches, for TENTHS tenths of a second at most.
wait_for() {
  for _ in $(seq "$3"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# figure NAME KEY: a value from the online line of the run whose stderr is $work/NAME.err.
figure() { grep '^online:' "$work/$1.err" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
# Whether that run's online line has the fixed shape of a match on loopback.
online_line_ok() {
  grep -qE '^online: path=lan delay=[0-9]+ rtt_ms=[0-9]+ rollbacks=[0-9]+ rerun_frames=[0-9]+ stalls=[0-9]+ bytes_out=[0-9]+ bytes_in=[0-9]+( |$)' \
    "$work/$1.err"
}
