#!/usr/bin/env bash
# The lobby's Debian package: built from this build, installed with dpkg, its
# systemd unit checked, the installed program started and stopped as the
# unit would, then removed with nothing of it left:
# lobby_package_test.sh BUILD. Needs root; leaves the machine as it found it.
set -euo pipefail
build=$(readlink -f "$1")
source "$(dirname "$0")/package_lock.sh"
installed() { package_installed hollowdrawn-lobby; }
installed && { echo "skipped: hollowdrawn-lobby is installed on this machine"; exit 77; }

work=$(mktemp -d)
lobby_pid=""
cleanup() {
  [[ -n $lobby_pid ]] && kill "$lobby_pid" 2>/dev/null && wait "$lobby_pid" 2>/dev/null
  if installed && ! dpkg --purge hollowdrawn-lobby >"$work/purge.log" 2>&1; then
    echo "could not remove hollowdrawn-lobby again: $(cat "$work/purge.log")" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The lobby's package alone: the game's has a test of its own.
cpack -G DEB -D CPACK_COMPONENTS_ALL=lobby --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(echo "$work"/hollowdrawn-lobby_*.deb)
[[ -f "$deb" ]] || fail "cpack made no lobby package: $(ls "$work")"
[[ "$(dpkg-deb -f "$deb" Section)" == net ]] || fail "section is not net"
[[ "$(dpkg-deb -f "$deb" Depends)" == *libenet* ]] || fail "Depends lacks ENet: $(dpkg-deb -f "$deb" Depends)"
paths=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed -E 's|^\./|/|; s|/$||')
for path in /usr/sbin/hollowdrawn-lobby /usr/lib/systemd/system/hollowdrawn-lobby.service \
            /usr/share/doc/hollowdrawn-lobby/copyright; do
  grep -qxF "$path" <<<"$paths" || fail "the package lacks $path"
done
! grep -q "^/usr/games\|^/usr/share/games" <<<"$paths" || fail "the lobby package holds the game's files"

dpkg -i "$deb" >"$work/install.log" 2>&1 || fail "dpkg -i: $(cat "$work/install.log")"
unit=/usr/lib/systemd/system/hollowdrawn-lobby.service
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 || fail "systemd-analyze verify: $(cat "$work/verify.log")"
fi
for setting in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict CapabilityBoundingSet= \
               RestrictAddressFamilies= MemoryMax= SystemCallFilter=@system-service; do
  grep -q "^$setting" "$unit" || fail "the unit lacks $setting"
done

# Started as the unit starts it, on a free port: the ready line, then exit 0 on SIGTERM.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
port=$((40000 + RANDOM % 20000))
${exec_start/--port 27726/--port $port} --relay-ports $((port + 1))-$((port + 4)) 2>"$work/lobby.log" &
lobby_pid=$!
for _ in $(seq 100); do grep -q "listening on $port" "$work/lobby.log" && break; sleep 0.05; done
grep -q "^hollowdrawn-lobby: listening on $port$" "$work/lobby.log" || fail "no ready line: $(cat "$work/lobby.log")"
kill -TERM "$lobby_pid"
rc=0
wait "$lobby_pid" || rc=$?
lobby_pid=""
((rc == 0)) || fail "the lobby ended with $rc on SIGTERM"

dpkg -r hollowdrawn-lobby >"$work/remove.log" 2>&1 || fail "dpkg -r: $(cat "$work/remove.log")"
# Its maintainer scripts keep it listed until purged.
dpkg --purge hollowdrawn-lobby >>"$work/remove.log" 2>&1 || fail "dpkg --purge: $(cat "$work/remove.log")"
! installed || fail "removing left hollowdrawn-lobby in state $(dpkg-query -W -f='${db:Status-Status}' hollowdrawn-lobby)"
for path in /usr/sbin/hollowdrawn-lobby "$unit"; do
  [[ ! -e $path ]] || fail "$path is still there after removal"
done
