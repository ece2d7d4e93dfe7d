#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from assets/.
# Arguments are passed to the game (for example -window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DHOLLOWDRAWN_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target hollowdrawn
cd "$root/assets"
exec "$root/build/hollowdrawn" "$@"
