#!/usr/bin/env bash
# Includes point one way: each folder may include only itself and the
# folders below it, and only platform/ includes SDL's headers (base/, at the
# very bottom, none either).
#   layers_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"

rules="catalogue frame fighter match game"
drivers="$rules compose screen rollback online cpu"
declare -A may=(
  [base]="base"
  [platform]="base platform"
  [catalogue]="base catalogue"
  [frame]="base catalogue frame"
  [fighter]="base catalogue frame fighter"
  [match]="base catalogue frame fighter match"
  [game]="base $rules"
  [compose]="base platform compose"
  [screen]="base platform compose $rules screen"
  [rollback]="base $rules rollback"
  [online]="base $rules rollback online"
  [cpu]="base $rules cpu"
  [trace]="base $rules trace"
  [media]="base platform $rules media"
  [settings]="base platform compose $rules screen cpu settings"
  [replay]="base platform compose $rules screen cpu trace settings replay"
  [seat]="base platform compose $rules screen cpu trace settings replay seat"
  [menu]="base platform $drivers trace media settings replay seat menu"
  [shell]="base platform $drivers trace media settings replay seat menu shell"
)

bad=0
for dir in "${!may[@]}"; do
  [[ -d $dir ]] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    if [[ " ${may[$dir]} " != *" $target "* ]]; then
      echo "$file:$line: $dir/ may not include $target/: $text"
      bad=1
    fi
  done < <(grep -HnE '^\s*#\s*include "[^/"]+/' "$dir"/*.h "$dir"/*.cpp 2>/dev/null || true)
  if [[ $dir != platform ]]; then
    while IFS= read -r hit; do
      echo "$hit: only platform/ includes SDL"
      bad=1
    done < <(grep -HnE '^\s*#\s*include\s*[<"](SDL|SDL2/)' "$dir"/*.h "$dir"/*.cpp 2>/dev/null || true)
  fi
done
# hollowdrawn-lobby is a program of its own: of the game's files it includes
# only those it shares (hollowdrawn_shared and the base).
shared=" online/lobby_protocol.h base/byte_io.h base/ "
while IFS=: read -r file line text; do
  target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
  if [[ $target != lobby/* && $target != base/* && $shared != *" $target "* ]]; then
    echo "$file:$line: lobby/ may include of the game only$shared: $text"
    bad=1
  fi
done < <(grep -HnE '^\s*#\s*include "[^/"]+/' lobby/*.h lobby/*.cpp 2>/dev/null || true)
[[ $bad == 0 ]] && echo "every include points down"
exit $bad
