#!/usr/bin/env bash
# Builds the Debian package from this build, installs it with dpkg, plays it
# headless through the installed launcher, removes it, and checks that
# nothing of it is left: package_test.sh BUILD GAME SOURCE. Needs root; leaves
# the machine as it found it, also when a check fails halfway.
set -euo pipefail
build=$(readlink -f "$1")
game=$(readlink -f "$2")
source=$(readlink -f "$3")
source "$(dirname "$0")/package_lock.sh"
installed() { package_installed hollowdrawn; }
if installed; then
  echo "skipped: hollowdrawn is installed on this machine, and the test would replace it"
  exit 77
fi

work=$(mktemp -d)
cleanup() {
  if installed && ! dpkg --purge hollowdrawn >"$work/purge.log" 2>&1; then
    echo "could not remove hollowdrawn again: $(cat "$work/purge.log")" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(echo "$work"/hollowdrawn_*.deb)
[[ -f "$deb" ]] || fail "cpack made no package: $(cat "$work/cpack.log")"
[[ "$(dpkg-deb -f "$deb" Section)" == games ]] || fail "section is not games"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" =~ libsdl2-2\.0-0\ \(\>=\ [0-9] ]] || fail "Depends is not worked out from the program: $depends"

# Every path of the package that is not on the machine yet; a file of it that
# is already there would be overwritten and then removed, so that stops here.
paths=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed -E 's|^\./|/|; s|/$||' | grep .)
new=()
for path in $paths; do
  if [[ -e "$path" || -L "$path" ]]; then
    [[ -d "$path" && ! -L "$path" ]] || fail "$path is on this machine already; the package would replace it"
  else
    new+=("$path")
  fi
done
for path in /usr/games/hollowdrawn /usr/lib/games/hollowdrawn/hollowdrawn /usr/share/games/hollowdrawn \
            /usr/share/man/man6/hollowdrawn.6.gz /usr/share/applications/hollowdrawn.desktop \
            /usr/share/icons/hicolor/48x48/apps/hollowdrawn.png \
            /usr/share/metainfo/org.hollowdrawn.hollowdrawn.metainfo.xml /usr/share/doc/hollowdrawn/copyright; do
  grep -qxF "$path" <<<"$paths" || fail "the package lacks $path"
done

dpkg -i "$deb" >"$work/install.log" 2>&1 || fail "dpkg -i: $(cat "$work/install.log")"
installed || fail "dpkg -i left hollowdrawn not installed"
for path in "${new[@]}"; do
  [[ -e "$path" ]] || fail "installed, but $path is missing"
done

# Found on the PATH as a user's shell finds it, run from a folder of the user's.
PATH="/usr/games:$PATH" "$source/tests/launcher_checks.sh" hollowdrawn "$game" "$source/assets"

dpkg -r hollowdrawn >"$work/remove.log" 2>&1 || fail "dpkg -r: $(cat "$work/remove.log")"
! installed || fail "dpkg -r left hollowdrawn in state $(dpkg-query -W -f='${db:Status-Status}' hollowdrawn)"
left=()
for path in "${new[@]}"; do
  [[ -e "$path" || -L "$path" ]] && left+=("$path")
done
((${#left[@]} == 0)) || fail "left behind after dpkg -r: ${left[*]}"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, $(wc -l <<<"$paths") paths, installed, played and removed"
