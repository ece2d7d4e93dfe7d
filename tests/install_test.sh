#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed launcher headless
# from somewhere else, with a key script named relative to the caller.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'rm -rf "$prefix" "$elsewhere"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/hollowdrawn libexec/hollowdrawn/hollowdrawn share/hollowdrawn/font/FAMania/FAMania2.6.TTF \
         share/hollowdrawn/image/chara/Stand0.png share/applications/hollowdrawn.desktop \
         share/icons/hicolor/128x128/apps/hollowdrawn.png; do
  [[ -e "$prefix/$f" ]] || { echo "not installed: $f"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/hollowdrawn.desktop" || { echo "the desktop entry is not valid"; exit 1; }
grep -q '^Exec=hollowdrawn --cpu blue$' "$prefix/share/applications/hollowdrawn.desktop" ||
  { echo "the desktop entry has no action against the computer"; exit 1; }

cd "$elsewhere"
printf '2 W down\n4 W up\n' > start.keys
out=$(SDL_AUDIODRIVER=dummy "$prefix/bin/hollowdrawn" --headless --trace --seed 1 --frames 10 \
      --input start.keys --screenshot 9:shot.png 2>err.txt)
grep -q '^2 scene battle$' <<<"$out" || { echo "no match started: $out"; exit 1; }
[[ "$(tail -n1 <<<"$out")" == "9 exit 0" ]] || { echo "bad exit: $out"; exit 1; }
[[ -s shot.png ]] || { echo "no screenshot where the caller asked for it"; exit 1; }
if grep -q . err.txt; then echo "stderr: $(cat err.txt)"; exit 1; fi
out=$(SDL_AUDIODRIVER=dummy "$prefix/bin/hollowdrawn" --headless --trace --seed 1 --frames 10 --cpu blue \
      --input start.keys 2>err.txt)
grep -q '^2 cpu blue level 2$' <<<"$out" || { echo "the desktop action's switch did not take: $out"; exit 1; }
echo "installed and ran from $prefix"
