#!/usr/bin/env bash
# Installs into a temporary prefix, checks the layout there, and runs the
# installed launcher from somewhere else: install_test.sh BUILD GAME SOURCE.
set -euo pipefail
build=$1
game=$2
source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/hollowdrawn libexec/hollowdrawn/hollowdrawn share/hollowdrawn/font/FAMania/FAMania2.6.TTF \
         share/hollowdrawn/image/chara/Stand0.png share/applications/hollowdrawn.desktop \
         share/icons/hicolor/128x128/apps/hollowdrawn.png; do
  [[ -e "$prefix/$f" ]] || { echo "not installed: $f"; exit 1; }
done

"$source/tests/launcher_checks.sh" "$prefix/bin/hollowdrawn" "$game" "$source/assets"
