#!/usr/bin/env bash
# The AppStream metainfo is valid (without fetching its URLs: the screenshots
# are published with a release), and every screenshot it names is one that
# packaging/screenshots.sh takes from the game: metainfo_test.sh METAINFO GAME SOURCE.
set -euo pipefail
metainfo=$1
game=$2
source=$3
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT

appstreamcli validate --no-net --pedantic --explain "$metainfo"

SDL_AUDIODRIVER=dummy "$source/packaging/screenshots.sh" "$game" "$shots"
names=$(grep -oE '<image[^>]*>[^<]+</image>' "$metainfo" | sed -E 's/<[^>]*>//g; s|.*/||')
[[ -n "$names" ]] || { echo "no screenshots in $metainfo"; exit 1; }
for name in $names; do
  size=$(identify -format '%wx%h' "$shots/$name" 2>/dev/null) || { echo "no screenshot is taken for $name"; exit 1; }
  [[ "$size" == 800x600 ]] || { echo "$name is $size"; exit 1; }
done
echo "screenshots taken:" $names
