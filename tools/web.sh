#!/usr/bin/env bash
# Builds the game for the browser into build-web/ (index.html and what it
# loads), with Debian's emscripten. SDL2 and its libraries, freetype and ENet
# are built from Debian's source packages into a cache outside the tree,
# keyed by their versions, and rebuilt only when one changes.
#   tools/web.sh            install what is missing, build the libraries, build the page
#   tools/web.sh --prepare  install what is missing only (apt, as root)
#   tools/web.sh --libraries-only   ... and build the libraries
#   tools/web.sh --package  ... and the page, then its Debian package, hollowdrawn-web
#                           (build-web-cmake/hollowdrawn-web_VERSION_all.deb)
#   WEB_CACHE=DIR           where the libraries go (default /var/cache/hollowdrawn/web)
#   WEB_JOBS=N              parallel jobs (default 2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${WEB_CACHE:-/var/cache/hollowdrawn/web}
jobs=${WEB_JOBS:-2}
sources=(libsdl2 libsdl2-mixer libsdl2-image freetype libsdl2-ttf enet)
export NODE_PATH=/usr/share/nodejs
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"

say() { echo "web.sh: $*" >&2; }

install_packages() {
  local packages=(emscripten chromium dpkg-dev nodejs python3 cmake xz-utils flac) missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    say "installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# apt-get source needs deb-src lines; others add theirs too, so add ours only
# when none names Debian's main archive already.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ &&
     apt-cache showsrc --only-source libsdl2 2>/dev/null | grep -q '^Version:'; then
    return
  fi
  say "adding Debian's source archive to apt"
  $SUDO tee /etc/apt/sources.list.d/hollowdrawn-web-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $SUDO apt-get update -qq
}

source_version() {
  apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -n1
}

# The cache key: every source package's version and this script's build flags.
cache_key() {
  local p
  {
    for p in "${sources[@]}"; do echo "$p=$(source_version "$p")"; done
    sed -n '/^build_libraries()/,/^}/p; /^build_beside_sdl()/,/^}/p' "$0"
    emcc --version | sed -n 1p
  } | sha256sum | cut -c1-16
}

# Debian's mirrors no longer serve every bookworm source package (ENet's
# 1.3.17 is gone): such a package comes from trixie's sources, read through a
# private apt list that leaves the machine's own apt alone.
trixie_apt() {
  local dir=$cache_root/apt-trixie
  mkdir -p "$dir/parts" "$dir/lists/partial"
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/parts" -o Dir::State::Lists="$dir/lists")
  if [[ ! -f $dir/updated ]]; then
    cat >"$dir/parts/trixie.sources" <<'EOF2'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF2
    apt-get "${options[@]}" update -qq >/dev/null && touch "$dir/updated"
  fi
  apt-get "${options[@]}" "$@"
}

fetch_source() {  # package dir
  local pkg=$1 dir=$2
  mkdir -p "$dir"
  if ! find "$dir" -mindepth 1 -maxdepth 1 -type d | grep -q .; then
    (cd "$dir" && { apt-get source -qq --only-source "$pkg=$(source_version "$pkg")" ||
      { say "$pkg: bookworm's source is not served; taking trixie's" && trixie_apt source -qq --only-source "$pkg"; }; } \
      >"$dir.log" 2>&1) || true
    # Where only the upstream tarball is served, it is the source, unpatched.
    local orig
    orig=$(find "$dir" -maxdepth 1 -name '*.orig.tar.*' | sort -V | tail -n1)
    if ! find "$dir" -mindepth 1 -maxdepth 1 -type d | grep -q . && [[ -n $orig ]]; then
      say "$pkg: unpacking $(basename "$orig") alone"
      mkdir "$dir/$pkg-orig" && tar -xf "$orig" -C "$dir/$pkg-orig" --strip-components=1
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | grep -q . || { tail -n 20 "$dir.log" >&2; return 1; }
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

cmake_lib() {  # source-dir build-dir cmake-args...
  local src=$1 build=$2
  shift 2
  mkdir -p "$(dirname "$build")"
  { emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" "$@" &&
    cmake --build "$build" -j"$jobs"; } >"$build.log" 2>&1 ||
    { tail -n 30 "$build.log" >&2; say "failed: $build (log: $build.log)"; return 1; }
}

# SDL2's configure is most of the time and runs one check at a time, so
# freetype and ENet, which need nothing of it, build beside it.
build_libraries() {
  local work=$1 src beside
  build_beside_sdl "$work" >"$work/beside.log" 2>&1 &
  beside=$!
  src=$(fetch_source libsdl2 "$work/src/sdl2")
  cmake_lib "$src" "$work/b/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
  cmake --install "$work/b/sdl2" >/dev/null
  wait "$beside" || { cat "$work/beside.log" >&2; return 1; }

  src=$(fetch_source libsdl2-image "$work/src/image")
  cmake_lib "$src" "$work/b/image" -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_DEPS_SHARED=OFF
  cmake --install "$work/b/image" >/dev/null

  src=$(fetch_source libsdl2-mixer "$work/src/mixer")
  cmake_lib "$src" "$work/b/mixer" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON \
    -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=ON -DSDL2MIXER_FLAC_DRFLAC=ON \
    -DSDL2MIXER_FLAC_LIBFLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_CMD=OFF
  cmake --install "$work/b/mixer" >/dev/null

  src=$(fetch_source libsdl2-ttf "$work/src/ttf")
  cmake_lib "$src" "$work/b/ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"
  cmake --install "$work/b/ttf" >/dev/null
}

build_beside_sdl() {
  local work=$1 src
  src=$(fetch_source freetype "$work/src/freetype")
  cmake_lib "$src" "$work/b/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  cmake --install "$work/b/freetype" >/dev/null

  # ENet has no install rule: its archive and headers are copied.
  src=$(fetch_source enet "$work/src/enet")
  cmake_lib "$src" "$work/b/enet"
  cp "$work/b/enet/libenet.a" "$prefix/lib/"
  cp -r "$src/include/enet" "$prefix/include/"
}

libraries() {
  local key work
  key=$(cache_key)
  prefix=$cache_root/$key
  if [[ -f $prefix/.done ]]; then
    say "libraries: $prefix (cached)"
    return
  fi
  say "building the libraries into $prefix (several CPU minutes)"
  work=$cache_root/work-$key
  rm -rf "$prefix"
  mkdir -p "$prefix/lib" "$prefix/include" "$work"
  build_libraries "$work"
  rm -rf "$work"
  touch "$prefix/.done"
}

# The game itself, with the same sources as the native build.
page() {
  local build=$root/build-web-cmake
  say "building the page into $root/build-web"
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHOLLOWDRAWN_TESTS=OFF \
    -DHOLLOWDRAWN_WEB_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
  cmake --build "$build" --target hollowdrawn -j"$jobs"
  mkdir -p "$root/build-web"
  cp "$build"/index.{html,js,wasm,data} "$root/build-web/"
}

install_packages
ensure_deb_src
[[ ${1:-} == --prepare ]] && exit 0
libraries
[[ ${1:-} == --libraries-only ]] && exit 0
page
if [[ ${1:-} == --package ]]; then
  (cd "$root/build-web-cmake" && rm -f hollowdrawn-web_*.deb && cpack -G DEB >/dev/null)
  say "done: $(echo "$root"/build-web-cmake/hollowdrawn-web_*.deb)"
  exit 0
fi
say "done: serve $root/build-web (python3 -m http.server -d build-web 8000) and open http://localhost:8000/"
