# shellcheck shell=bash
# Sourced by the tests that build network namespaces: set `p`, the prefix of
# this run's namespaces, first. Gives `space NAME` (a namespace with its
# loopback up; fails where none can be made), `inside NAME CMD...`, `work`
# (a scratch folder) and `pids` (add the ids of processes started), and
# removes everything made on every exit. Exits 77 without root.
skip() { echo "skipped: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "network namespaces need root"

work=$(mktemp -d)
spaces=()
pids=()
cleanup() {
  local pid ns
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Whatever still runs inside this run's namespaces was started by it.
  for ns in "${spaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ns in "${spaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

space() {
  ip netns add "$p$1" 2>/dev/null || return 1
  spaces+=("$p$1")
  ip -n "$p$1" link set lo up
}
# Runs in the foreground only: started with &, a function is a subshell whose
# pid is not the program's.
inside() { local ns=$1; shift; ip netns exec "$p$ns" "$@"; }
