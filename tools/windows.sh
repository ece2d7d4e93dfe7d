#!/usr/bin/env bash
# Builds HOLLOWDRAWN for 64-bit Windows on Debian 12, as root: installs the
# MinGW-w64 toolchain and the packing tools, cross-builds the libraries from
# Debian's source packages into a cache outside the tree (again only when a
# version changes; tools/windows-libs.sh), cross-builds the game and leaves
#   build-windows/hollowdrawn.exe                the game, statically linked
#   build-windows/hollowdrawn-windows.zip        game, data, README, licences
#   build-windows/hollowdrawn-windows-setup.exe  the NSIS installer
#
# HOLLOWDRAWN_WINDOWS_CACHE (default /var/cache/hollowdrawn/windows) is the
# library cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${HOLLOWDRAWN_WINDOWS_CACHE:-/var/cache/hollowdrawn/windows}
out="$root/build-windows"
started=$SECONDS

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix cmake make pkg-config dpkg-dev
          googletest nsis zip wine wine64 xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's source packages need deb-src lines; the binary ones are left as they are.
if ! apt-get -qq source --print-uris libsdl2/bookworm >/dev/null 2>&1; then
  echo "adding Debian's source package lists"
  cat >/etc/apt/sources.list.d/hollowdrawn-windows-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq
fi

prefix=$("$root/tools/windows-libs.sh" "$cache" | tail -n1)
echo "libraries: $prefix ($(paste -sd' ' "$prefix/versions.txt"))"

# The rules' tests are listed by running them under wine, in a prefix of the build's own.
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/tools/mingw-w64.cmake" \
  -DHOLLOWDRAWN_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DHOLLOWDRAWN_WERROR=ON >/dev/null
cmake --build "$out" -j"$(nproc)"
x86_64-w64-mingw32-strip "$out/hollowdrawn.exe"

# The folder the zip and the installer hold: the game beside its data, as
# it opens the data by relative paths from where it starts.
stage="$out/package/hollowdrawn"
rm -rf "$out/package"
mkdir -p "$stage/licences"
cp "$out/hollowdrawn.exe" "$stage/"
cp -r "$root/assets/." "$stage/"
sed 's/$/\r/' "$root/packaging/windows/README.txt" >"$stage/README.txt"
sed 's/$/\r/' "$root/packaging/copyright" >"$stage/licences/hollowdrawn.txt"
for f in "$prefix"/licences/*.txt; do sed 's/$/\r/' "$f" >"$stage/licences/$(basename "$f")"; done
rm -f "$stage"/licences/googletest-*.txt  # the tests' library, not linked into the game

rm -f "$out/hollowdrawn-windows.zip"
(cd "$out/package" && zip -qr9 "$out/hollowdrawn-windows.zip" hollowdrawn)
makensis -V2 -DSTAGE="$stage" -DICON="$out/packaging/windows/hollowdrawn.ico" -DVERSION="$(sed -n 's/^project(hollowdrawn VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" \
  -DOUTFILE="$out/hollowdrawn-windows-setup.exe" "$root/packaging/windows/hollowdrawn.nsi"

ls -l "$out/hollowdrawn.exe" "$out/hollowdrawn-windows.zip" "$out/hollowdrawn-windows-setup.exe" |
  awk '{print $5, $NF}'
echo "windows build done in $((SECONDS - started)) s"
