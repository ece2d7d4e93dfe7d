#!/usr/bin/env bash
# The manual page is written from --help at build time; this checks that every
# switch --help lists came out as an option of the page (a line help2man
# cannot read would not), that the page is of this version, and that groff
# reads it without a warning: manual_page_test.sh GAME PAGE.
set -euo pipefail
game=$1
page=$2
fail() { echo "$*" >&2; exit 1; }

help=$("$game" --help)
switches=$(grep -E '^ *-' <<<"$help" | sed -E 's/^ *//; s/  .*//; s/, /\n/g; s/[ =[].*//')
[[ -n "$switches" ]] || fail "no switches found in --help"
missing=()
for switch in $switches; do
  # help2man writes a switch bold with its dashes escaped, as an option's tag.
  grep -qF "\\fB${switch//-/\\-}\\fR" "$page" || missing+=("$switch")
done
((${#missing[@]} == 0)) || fail "the manual page lacks ${missing[*]}: is each line of --help shaped \
'  --switch VALUE  what it does' (two spaces before the switch, at least two after it) under 'Options:'?"

version=$("$game" --version)
grep -q "^\.TH HOLLOWDRAWN \"6\" .* \"$version\"" "$page" || fail "the manual page is not of $version"

warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
[[ -z "$warnings" ]] || fail "groff: $warnings"
echo "manual page: $(wc -w <<<"$switches") switches, $version"
