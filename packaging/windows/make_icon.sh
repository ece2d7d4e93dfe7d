#!/usr/bin/env bash
# make_icon.sh OUT.ico SIZE:FILE.png...: an icon file whose images are the
# given square PNGs, stored as they are (Windows reads PNG inside icons).
set -euo pipefail
out=$1
shift
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
{
  le16 0; le16 1; le16 $#
  offset=$((6 + 16 * $#))
  for entry in "$@"; do
    size=${entry%%:*} file=${entry#*:}
    bytes=$(stat -c %s "$file")
    side=$((size >= 256 ? 0 : size))  # 0 stands for 256
    printf "\\x$(printf %02x $side)\\x$(printf %02x $side)\\x00\\x00"
    le16 1; le16 32; le32 "$bytes"; le32 "$offset"
    offset=$((offset + bytes))
  done
  for entry in "$@"; do cat "${entry#*:}"; done
} >"$out"
