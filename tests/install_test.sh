#!/usr/bin/env bash
# Installs into a temporary prefix, checks the layout and the desktop
# metadata there, and runs the installed launcher from somewhere else:
# install_test.sh BUILD GAME SOURCE.
set -euo pipefail
build=$1
game=$2
source=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# A prefix ending in usr, so that appstreamcli can check the tree as a system.
prefix=$root/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in games/hollowdrawn lib/games/hollowdrawn/hollowdrawn share/games/hollowdrawn/font/FAMania/FAMania2.6.TTF \
         share/games/hollowdrawn/image/chara/Stand0.png share/games/hollowdrawn/sound/se/voice/fight.wav \
         share/applications/hollowdrawn.desktop share/icons/hicolor/16x16/apps/hollowdrawn.png \
         share/icons/hicolor/256x256/apps/hollowdrawn.png share/man/man6/hollowdrawn.6.gz \
         share/metainfo/org.hollowdrawn.hollowdrawn.metainfo.xml share/doc/hollowdrawn/copyright; do
  [[ -e "$prefix/$f" ]] || { echo "not installed: $f"; exit 1; }
done
# The metainfo, the desktop entry it launches and the icon, as one tree.
appstreamcli validate-tree --no-net --pedantic "$root"

"$source/tests/launcher_checks.sh" "$prefix/games/hollowdrawn" "$game" "$source/assets"

# The desktop actions: a match against the computer, and hosting one online.
entry="$prefix/share/applications/hollowdrawn.desktop"
grep -q '^Exec=hollowdrawn --cpu blue$' "$entry" || { echo "the desktop entry has no action against the computer"; exit 1; }
grep -q '^Exec=hollowdrawn --host$' "$entry" || { echo "the desktop entry has no action to host a match"; exit 1; }
cd "$root"
printf '2 W down\n4 W up\n' >start.keys
out=$(SDL_AUDIODRIVER=dummy "$prefix/games/hollowdrawn" --headless --trace --seed 1 --frames 10 --cpu blue \
      --input start.keys 2>err.txt)
grep -q '^2 cpu blue level 2$' <<<"$out" || { echo "the computer's switch did not take through the launcher: $out"; exit 1; }
