#!/usr/bin/env bash
# The lobby's Debian package, and the page's beside it when given: built from
# this build (the page's by tools/web.sh --package), installed with dpkg,
# their systemd units checked, the settings and TURN secret the lobby's makes
# checked, the installed lobby started as its unit starts it (serving the
# installed page over HTTP when there is one), coturn started for a moment
# on loopback with the configuration the package wrote, then both removed
# and purged with nothing of them left:
#   lobby_package_test.sh BUILD [WEB_PACKAGE]
# Needs root; leaves the machine as it found it.
set -euo pipefail
build=$(readlink -f "$1")
web_deb=${2:+$(readlink -f "$2")}
source "$(dirname "$0")/package_lock.sh"
packages=(hollowdrawn-lobby)
[[ -n $web_deb ]] && packages+=(hollowdrawn-web)
conf=/etc/hollowdrawn-lobby
defaults=/etc/default/hollowdrawn-lobby
web=/usr/share/hollowdrawn-web
for p in "${packages[@]}"; do
  ! package_installed "$p" || { echo "skipped: $p is installed on this machine"; exit 77; }
done
[[ ! -e $conf && ! -e $defaults ]] || { echo "skipped: $conf or $defaults is on this machine"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  local pid p
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  for p in "${packages[@]}"; do
    if package_installed "$p" && ! dpkg --purge "$p" >"$work/purge.log" 2>&1; then
      echo "could not remove $p again: $(cat "$work/purge.log")" >&2
    fi
  done
  # Neither was there before: what a faulty purge leaves goes too.
  rm -rf "$conf" "$defaults" "$work"
}
trap cleanup EXIT
free_port() { echo $((20000 + RANDOM % 20000)); }
wait_for() {  # wait_for FILE PATTERN: up to a minute
  for _ in $(seq 1200); do grep -q "$2" "$1" && return; sleep 0.05; done
  fail "never saw '$2': $(cat "$1")"
}

# The lobby's package alone: the game's has a test of its own.
cpack -G DEB -D CPACK_COMPONENTS_ALL=lobby --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(echo "$work"/hollowdrawn-lobby_*.deb)
[[ -f "$deb" ]] || fail "cpack made no lobby package: $(ls "$work")"
[[ "$(dpkg-deb -f "$deb" Section)" == net ]] || fail "section is not net"
[[ "$(dpkg-deb -f "$deb" Depends)" == *libenet* ]] || fail "Depends lacks ENet: $(dpkg-deb -f "$deb" Depends)"
[[ "$(dpkg-deb -f "$deb" Recommends)" == "hollowdrawn-web, coturn" ]] ||
  fail "Recommends is not the page and coturn: $(dpkg-deb -f "$deb" Recommends)"
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed -E 's|^\./|/|; s|/$||'; }
has_paths() {  # has_paths DEB PATH...
  local deb=$1 paths path
  shift
  paths=$(contents "$deb")
  for path in "$@"; do grep -qxF "$path" <<<"$paths" || fail "$(basename "$deb") lacks $path"; done
}
lobby_unit=/usr/lib/systemd/system/hollowdrawn-lobby.service
turn_unit=/usr/lib/systemd/system/hollowdrawn-turn.service
start=/usr/libexec/hollowdrawn-lobby/start
has_paths "$deb" /usr/sbin/hollowdrawn-lobby "$lobby_unit" "$turn_unit" "$start" /usr/share/hollowdrawn-lobby/default \
  /usr/share/hollowdrawn-lobby/turnserver.conf /usr/share/doc/hollowdrawn-lobby/copyright
! contents "$deb" | grep -q "^/usr/games\|^/usr/share/games\|^/etc" || fail "the lobby package holds the game's or /etc's files"
debs=("$deb")
if [[ -n $web_deb ]]; then
  [[ "$(dpkg-deb -f "$web_deb" Package) $(dpkg-deb -f "$web_deb" Architecture)" == "hollowdrawn-web all" ]] ||
    fail "$web_deb is not hollowdrawn-web for all architectures"
  has_paths "$web_deb" $web/index.html $web/index.js $web/index.wasm $web/index.data /usr/share/doc/hollowdrawn-web/copyright
  debs+=("$web_deb")
fi

dpkg -i "${debs[@]}" >"$work/install.log" 2>&1 || fail "dpkg -i: $(cat "$work/install.log")"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$lobby_unit" "$turn_unit" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.log")"
fi
for setting in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict CapabilityBoundingSet= \
               RestrictAddressFamilies= MemoryMax= SystemCallFilter=@system-service \
               EnvironmentFile=$defaults LoadCredential=turn-secret:$conf/turn-secret ExecStart=$start; do
  grep -q "^$setting" "$lobby_unit" || fail "the lobby's unit lacks $setting"
done
for setting in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict CapabilityBoundingSet= \
               LoadCredential=turnserver.conf:$conf/turnserver.conf; do
  grep -q "^$setting" "$turn_unit" || fail "coturn's unit lacks $setting"
done

# The settings and the secret: made once, the secret readable by root only,
# the same in coturn's configuration, never shown.
cmp -s $defaults /usr/share/hollowdrawn-lobby/default || fail "$defaults is not the package's default settings"
[[ "$(stat -c '%a %U %G' $conf/turn-secret $conf/turnserver.conf | sort -u)" == "600 root root" ]] ||
  fail "the secret's files are not 0600 root:root: $(stat -c '%n %a %U %G' $conf/*)"
secret=$(cat $conf/turn-secret)
[[ $secret =~ ^[0-9a-f]{64}$ && $(wc -l <$conf/turn-secret) -eq 1 ]] || fail "the secret is not one line of 64 hex digits"
[[ "$(grep -c '^static-auth-secret=' $conf/turnserver.conf)" -eq 1 ]] || fail "coturn's configuration has not one secret"
grep -qxF "static-auth-secret=$secret" $conf/turnserver.conf || fail "coturn's secret is not the lobby's"
grep -qx "use-auth-secret" $conf/turnserver.conf || fail "coturn's configuration lacks use-auth-secret"
! grep -qF "$secret" "$work/install.log" || fail "installing printed the secret"
dpkg -i "$deb" >"$work/reinstall.log" 2>&1 || fail "dpkg -i again: $(cat "$work/reinstall.log")"
[[ "$(cat $conf/turn-secret)" == "$secret" ]] || fail "installing again made another secret"

# The lobby's options as the start script makes them from the settings (the
# environment systemd reads from the settings file, then the case's), with a
# stub for the lobby that prints them: the installed settings, TURN, the
# credential systemd hands over, other sites, and a page folder not there.
cat >"$work/stub" <<'EOF'
#!/bin/sh
echo "$@"
EOF
chmod +x "$work/stub"
sed "s|^lobby=.*|lobby=$work/stub|" $start >"$work/start"
chmod +x "$work/start"
# with_settings 'NAME=VALUE...' COMMAND...: the environment systemd reads
# from the settings file, these settings on top (__ for a space), then COMMAND
# in place of the shell: only ever in a subshell, $(...) or &.
with_settings() {
  local setting extra=$1
  shift
  set -a
  # shellcheck disable=SC1090
  source $defaults
  set +a
  for setting in $extra; do export "${setting//__/ }"; done
  exec "$@"
}
ports="--port 27726 --relay-ports 27727-27982"
page=""
[[ -n $web_deb ]] && page=" --web $web --http-port 8080"
turn=" --turn-secret-file $conf/turn-secret --ice-server turn:play.example.org:3478"
cases=(
  "X=1|$ports$page"
  "TURN_HOST=play.example.org|$ports$page${page:+$turn}"
  "TURN_HOST=play.example.org CREDENTIALS_DIRECTORY=/run/credentials/x|$ports$page${page:+${turn/$conf//run/credentials/x}}"
  "WEB_PROXY=127.0.0.1|$ports$page${page:+ --web-proxy 127.0.0.1}"
  "HTTP_PORT=80 WEB_ORIGINS=https://a.example.org__https://b.example.org|$ports${page:+ --web $web --http-port 80 --web-origin https://a.example.org --web-origin https://b.example.org}"
  "WEB_DIR=$work/none WEB_ORIGINS=https://a.example.org TURN_HOST=10.0.0.1|$ports"
  "LOBBY_ARGS=--max-rooms__9 WEB_DIR=|--max-rooms 9"
)
for case in "${cases[@]}"; do
  got=$(with_settings "${case%%|*}" "$work/start") || fail "the start script failed with ${case%%|*}"
  [[ "$got" == "${case#*|}" ]] || fail "with ${case%%|*} the lobby gets '$got', not '${case#*|}'"
done

# Started as the unit starts it, on free ports: the ready lines, the page's
# files with their types, then exit 0 on SIGTERM. The settings name TURN only
# when this lobby has its switches.
port=$(free_port)
http=$((port + 10))
settings="HTTP_PORT=$http"
if /usr/sbin/hollowdrawn-lobby --help | grep -q -- --turn-secret-file; then
  settings+=" TURN_HOST=127.0.0.1"
else
  echo "note: this lobby has no --turn-secret-file yet; its TURN options were checked with the stub only"
fi
with_settings "$settings" $start --port "$port" --relay-ports $((port + 1))-$((port + 4)) 2>"$work/lobby.log" &
pids+=($!)
wait_for "$work/lobby.log" "listening on $port"
grep -q "^hollowdrawn-lobby: listening on $port$" "$work/lobby.log" || fail "no ready line: $(cat "$work/lobby.log")"
if [[ -n $web_deb ]]; then
  wait_for "$work/lobby.log" "serving $web on $http"
  for file_type in index.html:text/html index.wasm:application/wasm; do
    file=${file_type%%:*}
    type=$(curl -sS --max-time 30 -o "$work/$file" -w '%{http_code} %{content_type}' "http://127.0.0.1:$http/$file") ||
      fail "fetching $file failed"
    [[ "$type" == "200 ${file_type#*:}"* ]] || fail "$file came as '$type', not 200 ${file_type#*:}"
    cmp -s "$work/$file" "$web/$file" || fail "$file came other than the installed one"
  done
else
  ! grep -q "serving" "$work/lobby.log" || fail "the lobby serves a page that is not installed: $(cat "$work/lobby.log")"
fi
kill -TERM "${pids[0]}"
rc=0
wait "${pids[0]}" || rc=$?
pids=()
((rc == 0)) || fail "the lobby ended with $rc on SIGTERM: $(cat "$work/lobby.log")"

# coturn takes the configuration, on loopback ports of the test's: credentials
# made from the secret as the lobby makes them (expiry:name, HMAC-SHA1)
# allocate a relay, wrong ones do not, and a peer on loopback is refused.
turn_port=$(free_port)
turnserver -c $conf/turnserver.conf --pidfile= --userdb "$work/turndb" --listening-ip 127.0.0.1 --relay-ip 127.0.0.1 \
  --listening-port "$turn_port" --min-port $((turn_port + 1)) --max-port $((turn_port + 8)) >"$work/turn.log" 2>&1 &
pids+=($!)
wait_for "$work/turn.log" "Total General servers"
! grep -qi "bad configuration\|unknown option" "$work/turn.log" || fail "coturn refused some of the configuration: $(cat "$work/turn.log")"
user="$(($(date +%s) + 600)):test"
password=$(printf %s "$user" | openssl dgst -sha1 -hmac "$secret" -binary | base64)
relay() { timeout 60 turnutils_uclient -v -y -c -n 1 -m 1 -p "$turn_port" -u "$user" -w "$1" 127.0.0.1 2>&1 || true; }
relay "$password" >"$work/uclient.log"
grep -q "Received relay addr: 127.0.0.1" "$work/uclient.log" || fail "no relay with the secret's credentials: $(cat "$work/uclient.log")"
grep -q "Forbidden IP" "$work/uclient.log" || fail "coturn relayed to a loopback peer: $(cat "$work/uclient.log")"
relay "x$password" >"$work/uclient-wrong.log"
! grep -q "Received relay addr" "$work/uclient-wrong.log" || fail "coturn gave a relay to a wrong password"
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true
pids=()

# Removed, the settings and secret stay; purged, nothing the packages or
# their scripts made is left.
dpkg -r "${packages[@]}" >"$work/remove.log" 2>&1 || fail "dpkg -r: $(cat "$work/remove.log")"
[[ -f $conf/turn-secret && -f $defaults ]] || fail "removing (not purging) took the settings or the secret"
dpkg --purge "${packages[@]}" >>"$work/remove.log" 2>&1 || fail "dpkg --purge: $(cat "$work/remove.log")"
for p in "${packages[@]}"; do
  ! package_installed "$p" || fail "removing left $p in state $(dpkg-query -W -f='${db:Status-Status}' "$p")"
done
for path in /usr/sbin/hollowdrawn-lobby "$lobby_unit" "$turn_unit" "$start" $conf $defaults $web; do
  [[ ! -e $path ]] || fail "$path is still there after purging"
done
