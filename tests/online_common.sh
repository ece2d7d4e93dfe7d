# Sourced by the online test scripts and bench/online.sh: a scratch folder
# and the processes started (add their ids to `pids`), both removed on every
# exit, and a free UDP port.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A UDP port on loopback free a moment ago; a clash only fails this run.
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
