#!/usr/bin/env bash
# Prints the key script of a busy battle of FRAMES frames: a match from frame
# 5, then both sides step, shoot, take cover and reload every four seconds.
#
#   bench/battle_keys.sh FRAMES >battle.keys
set -euo pipefail
awk -v n="$1" 'BEGIN {
  print "5 W down"; print "7 W up"
  for (f = 60; f + 240 < n; f += 240) {
    printf "%d D down\n%d LEFT down\n%d D up\n%d LEFT up\n", f, f, f + 2, f + 2
    printf "%d W down\n%d UP down\n%d W up\n%d UP up\n", f + 60, f + 60, f + 62, f + 62
    printf "%d A down\n%d RIGHT down\n", f + 120, f + 120
    printf "%d S down\n%d DOWN down\n%d S up\n%d DOWN up\n", f + 130, f + 130, f + 132, f + 132
    printf "%d A up\n%d RIGHT up\n", f + 200, f + 200
  }
}'
