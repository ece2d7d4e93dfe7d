#!/usr/bin/env bash
# Takes the screenshots the AppStream metainfo shows, with the game's own
# headless screenshots driven by key scripts: screenshots.sh GAME OUTDIR
# writes OUTDIR/<name>.png for each line of the table below.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=$(readlink -f "$1")
mkdir -p "$2"
out=$(cd "$2" && pwd)

# name       key script (- for none)  frame
shots=(
  "title     -                        60"
  "standoff  duel.keys                290"
  "knockout  duel.keys                360"
)

cd "$here/../assets"
for shot in "${shots[@]}"; do
  read -r name keys frame <<<"$shot"
  input=()
  [[ "$keys" == - ]] || input=(--input "$here/screenshots/$keys")
  "$game" --headless --seed 1 --frames $((frame + 1)) "${input[@]}" --screenshot "$frame:$out/$name.png"
done
