#!/usr/bin/env bash
# windows-libs.sh CACHE: cross-builds, for 64-bit Windows, the libraries the
# game links (static), from Debian 12's own source packages, into a folder
# of CACHE named after the packages' versions, the compiler's and `recipe`
# below. A folder already built is used as it is. Prints that folder's path
# (the only line on stdout).
#
# Each library is built with only what the game needs: SDL2_image reads PNG
# through its own built-in decoder, SDL2_mixer plays Ogg Vorbis and MP3
# through its built-in decoders, SDL2_ttf renders through FreeType alone.
# miniupnpc and libnatpmp (the router's port mapping) are a handful of C
# files each, compiled here directly. GoogleTest (for the tests under wine)
# comes from Debian's googletest.
set -euo pipefail
shopt -s inherit_errexit
cache=${1:?usage: windows-libs.sh CACHE}
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)
mkdir -p "$cache/src"
log() { echo "windows-libs: $*" >&2; }
# Raised whenever a change below builds the libraries otherwise.
recipe=2

# Debian's source packages, in build order.
packages=(libsdl2 freetype libsdl2-image libsdl2-mixer libsdl2-ttf enet miniupnpc libnatpmp)

# A private apt state for a suite the machine does not list: when the archive
# no longer serves bookworm's source of ENet or libnatpmp, trixie's (the same
# wire protocol and calls) is taken, its upstream tarball alone where that is all the
# archive still serves. The machine's own apt setup is left as it is.
later_apt() {
  local dir="$cache/apt-trixie"
  if [[ ! -f "$dir/updated" ]]; then
    mkdir -p "$dir/lists/partial"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: trixie\nComponents: main\n%s\n' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' >"$dir/trixie.sources"
    apt-get -qq -o Dir::Etc::sourcelist="$dir/trixie.sources" -o Dir::Etc::sourceparts=- \
      -o Dir::State::Lists="$dir/lists" update && touch "$dir/updated"
  fi
  apt-get -qq -o Dir::Etc::sourcelist="$dir/trixie.sources" -o Dir::Etc::sourceparts=- \
    -o Dir::State::Lists="$dir/lists" "$@"
}

# dsc_version PACKAGE < print-uris output: the version of the package's .dsc.
dsc_version() { sed -n "s/.* $1_\\([^ ]*\\)\\.dsc .*/\\1/p" | head -n1; }

# unpack PACKAGE VERSION: the source tree, Debian's patches applied; the
# upstream tarball as it is when only that was served.
unpack() {
  local tree="$cache/src/$1-$2" dsc="$cache/src/$1_${2#*:}.dsc"
  if [[ ! -d "$tree" && -f "$dsc" ]]; then
    (cd "$cache/src" && dpkg-source -q -x "$dsc" "$tree" >/dev/null)
  elif [[ ! -d "$tree" ]]; then
    local orig
    orig=$(ls "$cache/src/$1_${2%-*}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1)
    [[ -n "$orig" ]] || { log "no source of $1 $2 could be fetched"; exit 1; }
    mkdir -p "$tree"
    tar -xf "$orig" -C "$tree" --strip-components=1
  fi
  echo "$tree"
}

# fetch PACKAGE: prints the path of its unpacked source, downloading it once.
fetch() {
  local pkg=$1 version fallback
  version=$(apt-get -qq source --print-uris "$pkg/bookworm" 2>/dev/null | dsc_version "$pkg")
  [[ -n "$version" ]] || { log "apt knows no source of $pkg (deb-src lines missing?)"; exit 1; }
  fallback="$cache/src/$pkg-$version.fallback"
  if [[ -f "$fallback" ]]; then
    unpack "$pkg" "$(cat "$fallback")"
  elif [[ -d "$cache/src/$pkg-$version" ]] ||
       (cd "$cache/src" && apt-get -qq source --download-only "$pkg/bookworm" >/dev/null 2>&1); then
    unpack "$pkg" "$version"
  else
    log "bookworm's $pkg $version source is not served; taking trixie's"
    version=$(later_apt source --print-uris "$pkg" | dsc_version "$pkg")
    (cd "$cache/src" && later_apt source --download-only "$pkg" >/dev/null 2>&1) || true
    unpack "$pkg" "$version"
    echo "$version" >"$fallback"
  fi
}

declare -A tree
for pkg in "${packages[@]}"; do
  tree[$pkg]=$(fetch "$pkg")
done
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
key=$( { for pkg in "${packages[@]}"; do basename "${tree[$pkg]}"; done
         echo "googletest $gtest_version"
         x86_64-w64-mingw32-gcc-posix --version | head -n1
         echo "recipe $recipe"; } | sha256sum | cut -c1-16)
prefix="$cache/libs-$key"
if [[ -f "$prefix/versions.txt" ]]; then
  echo "$prefix"
  exit 0
fi

# A build cut short resumes: each library done leaves a mark in the staging folder.
staging="$prefix.building"
mkdir -p "$staging/.build"
log "building into $prefix (first time for these versions)"
started=$SECONDS

# cmake_lib NAME SOURCE [cmake options]: configures, builds and installs one
# library into the staging prefix, statically.
cmake_lib() {
  local name=$1 src=$2
  shift 2
  [[ -f "$staging/.build/$name.done" ]] && return
  log "$name"
  local build="$staging/.build/$name"
  cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DHOLLOWDRAWN_WINDOWS_PREFIX="$staging" \
    -DCMAKE_INSTALL_PREFIX="$staging" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; exit 1; }
  { cmake --build "$build" -j"$jobs" && cmake --install "$build"; } >>"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; exit 1; }
  touch "$build.done"
}

cmake_lib SDL2 "${tree[libsdl2]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_STATIC_PIC=OFF
cmake_lib freetype "${tree[freetype]}" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib SDL2_image "${tree[libsdl2-image]}" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
cmake_lib SDL2_mixer "${tree[libsdl2-mixer]}" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON \
  -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_CMD=OFF
cmake_lib SDL2_ttf "${tree[libsdl2-ttf]}" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
cmake_lib googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON -DBUILD_GMOCK=OFF

# ENet is a handful of C files; its own build wants autotools, so it is
# compiled here directly, with the pkg-config file the game looks for.
log "ENet"
enet_src=${tree[enet]}
enet_build="$staging/.build/enet"
mkdir -p "$enet_build" "$staging/include/enet" "$staging/lib/pkgconfig"
for c in "$enet_src"/*.c; do
  x86_64-w64-mingw32-gcc-posix -O2 -I"$enet_src/include" -c "$c" -o "$enet_build/$(basename "$c" .c).o"
done
x86_64-w64-mingw32-ar rcs "$staging/lib/libenet.a" "$enet_build"/*.o
cp "$enet_src"/include/enet/*.h "$staging/include/enet/"
cat >"$staging/lib/pkgconfig/libenet.pc" <<EOF
prefix=$prefix
Name: libenet
Description: ENet, reliable UDP
Version: $(basename "$enet_src" | sed 's/^enet-//')
Libs: -L\${prefix}/lib -lenet -lws2_32 -lwinmm
Cflags: -I\${prefix}/include
EOF

# c_archive NAME SOURCE... -- OPTION...: one static archive from C files,
# compiled with the options given.
c_archive() {
  local name=$1 build="$staging/.build/$1" sources=() objects=()
  shift
  while [[ $1 != -- ]]; do sources+=("$1"); shift; done
  shift
  mkdir -p "$build"
  for c in "${sources[@]}"; do
    objects+=("$build/$(basename "$c" .c).o")
    x86_64-w64-mingw32-gcc-posix -O2 "$@" -c "$c" -o "${objects[-1]}"
  done
  x86_64-w64-mingw32-ar rcs "$staging/lib/lib$name.a" "${objects[@]}"
}

log "miniupnpc"
upnp_src=${tree[miniupnpc]}
mkdir -p "$staging/.build/miniupnpc" "$staging/include/miniupnpc"
sed -e 's/${CMAKE_SYSTEM_NAME}/Windows/' -e "s/\${MINIUPNPC_VERSION}/$(cat "$upnp_src/VERSION")/" \
  "$upnp_src/miniupnpcstrings.h.cmake" >"$staging/.build/miniupnpc/miniupnpcstrings.h"
upnp_sources=()
for f in igd_desc_parse miniupnpc minixml minisoap minissdpc miniwget upnpcommands upnpdev upnpreplyparse \
         upnperrors connecthostport portlistingparse receivedata addr_is_reserved; do
  upnp_sources+=("$upnp_src/src/$f.c")
done
c_archive miniupnpc "${upnp_sources[@]}" -- -DMINIUPNP_STATICLIB -D_WIN32_WINNT=0x0601 \
  -I"$upnp_src/include" -I"$staging/.build/miniupnpc"
cp "$upnp_src"/include/*.h "$staging/include/miniupnpc/"

log "libnatpmp"
natpmp_src=${tree[libnatpmp]}
c_archive natpmp "$natpmp_src"/{natpmp,getgateway,wingettimeofday}.c -- \
  -DNATPMP_STATICLIB -DENABLE_STRNATPMPERR -D_WIN32_WINNT=0x0601 -I"$natpmp_src"
cp "$natpmp_src"/{natpmp.h,natpmp_declspec.h} "$staging/include/"

# The licences of every library linked in, for the game's zip.
mkdir -p "$staging/licences"
for pkg in "${packages[@]}"; do
  for licence in debian/copyright LICENSE COPYING; do
    if [[ -f "${tree[$pkg]}/$licence" ]]; then
      cp "${tree[$pkg]}/$licence" "$staging/licences/$(basename "${tree[$pkg]}").txt"
      break
    fi
  done
done
cp /usr/share/doc/googletest/copyright "$staging/licences/googletest-$gtest_version.txt" 2>/dev/null || true
for f in /usr/share/doc/mingw-w64-common/copyright /usr/share/doc/gcc-mingw-w64-base/copyright; do
  [[ -f "$f" ]] && cp "$f" "$staging/licences/$(basename "$(dirname "$f")").txt"
done

# Installed .pc files name the staging folder: point them at the final one.
{ grep -rl "$staging" "$staging/lib" "$staging/bin" 2>/dev/null || true; } | xargs -r sed -i "s|$staging|$prefix|g"
rm -rf "$staging/.build"
{ for pkg in "${packages[@]}"; do basename "${tree[$pkg]}"; done
  echo "googletest-$gtest_version"; } >"$staging/versions.txt"
rm -rf "$prefix"
mv "$staging" "$prefix"
# Older builds of other versions are of no more use.
find "$cache" -maxdepth 1 -name 'libs-*' ! -name "libs-$key" -exec rm -rf {} +
log "built in $((SECONDS - started)) s"
echo "$prefix"
