#!/usr/bin/env bash
# Installs, as root on Debian 12, whatever the build and the tests need and
# the machine lacks. Does nothing when everything is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config libenet-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libfontconfig-dev
  fonts-dejavu-core help2man libminiupnpc-dev libnatpmp-dev libwebsockets-dev libssl-dev zlib1g-dev
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(googletest libgtest-dev clang-format xvfb xauth xdotool imagemagick evilwm time clang libclang-rt-14-dev valgrind
             desktop-file-utils appstream groff-base python3 iptables iproute2 procps miniupnpd miniupnpd-iptables
             g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 nsis zip dpkg-dev
             coturn curl openssl)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
