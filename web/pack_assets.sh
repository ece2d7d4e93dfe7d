#!/usr/bin/env bash
# The page's copy of the assets: the same files under the same names, each
# WAV's samples stored as FLAC, which SDL_mixer recognises by its first bytes
# whatever the name: lossless, so every sample the game plays is the same,
# in well under half the download.
#   pack_assets.sh ASSETS OUT
set -euo pipefail
src=$1 out=$2
rm -rf "$out.new"
cp -r "$src" "$out.new"
find "$out.new" -name '*.wav' -print0 | while IFS= read -r -d '' wav; do
  flac --silent --best --verify --force -o "$wav.flac" "$wav"
  mv "$wav.flac" "$wav"
done
rm -rf "$out"
mv "$out.new" "$out"
