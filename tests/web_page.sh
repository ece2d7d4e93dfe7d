#!/usr/bin/env bash
# The page (tools/web.sh's build-web/) in Debian's headless Chromium against
# the native game: scripted sessions print the native traces; a real key
# press and a pad's start a match and fire; the first title frame has the native
# screenshot's pixels; a match kept in the page plays natively to the same
# trace; bad input gets the native game's one line; a join link's code is
# --join's, and a link with no room code in it is told over the title.
#
#   web_page.sh GAME ASSETS SITE
set -euo pipefail
bin=$(realpath "$1")
assets=$(realpath "$2")
site=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# The page's folder with the test's files beside it, as a server would have them.
mkdir "$work/site"
ln -s "$site"/index.* "$work/site/"
sort -s -n -k1,1 "$here/fixtures/online_red.keys" "$here/fixtures/online_blue.keys" | grep -v '^#' >"$work/site/two.keys"
grep -v '^#' "$here/fixtures/online_red.keys" >"$work/site/red.keys"
# A long random session for both sides, the same every run.
awk 'BEGIN { srand(4242); split("W A S D UP DOWN LEFT RIGHT", k, " ");
  for (f = 10; f < 30000; f += 1 + int(rand() * 12)) { i = 1 + int(rand() * 8);
    print f, k[i], (held[i] = !held[i]) ? "down" : "up" } }' >"$work/site/random.keys"
printf 'HDRP this is not a replay\n' >"$work/site/damaged.replay"

# The native game from its assets folder, the test's files named by path.
native() {
  local a args=()
  for a in "$@"; do [[ -f "$work/site/$a" ]] && args+=("$work/site/$a") || args+=("$a"); done
  (cd "$assets" && "$bin" "${args[@]}")
}
# The page's query: each switch an arg=, but join=VALUE as it is (VALUE quoted).
query() {
  python3 -c 'import sys, urllib.parse as u
print("&".join("join=" + u.quote(a[5:], safe="") if a.startswith("join=") else "arg=" + u.quote(a, safe="") for a in sys.argv[1:]))' "$@"
}

fail=0
same() {  # NAME EXPECTED GOT
  if ! cmp -s "$2" "$3"; then
    echo "$1: the page differs from the native game:"; diff "$2" "$3" | head -n 20; fail=1
  else
    echo "$1: $(wc -l <"$3") lines as native"
  fi
}

# Every page the test opens, one after another in one browser: a line a
# page, NAME, the page's query and the driver's options, tab-separated.
plan() {  # NAME SWITCHES... -- DRIVER OPTIONS...
  local name=$1 switches=() options=()
  shift
  while [[ $# -gt 0 && $1 != -- ]]; do switches+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  options=("$@")
  { printf '%s\t%s' "$name" "$(query "${switches[@]}")"; printf '\t%s' "${options[@]}"; printf '\n'; } >>"$work/plan"
}

# Scripted sessions, headless: the same trace as the native game.
sessions=(
  "two:--headless --seed 11 --input two.keys --trace --frames 2600"
  "cpu3:--headless --seed 12 --cpu blue --cpu-level 3 --input red.keys --trace --frames 3000"
  "random:--headless --seed 13 --input random.keys --trace --frames 30000"
)
for entry in "${sessions[@]}"; do
  read -ra switches <<<"${entry#*:}"
  plan "${entry%%:*}" "${switches[@]}" -- --seconds 300
done
# A real key press through the DevTools protocol: W starts a match from the
# title, W again fires once the fight is on (the trace comes at the end).
plan keys --trace --seed 5 --frames 400 -- --press KeyW --seconds 120
# A pad plugged in while the page runs: its south button starts a match and fires.
plan pad --trace --seed 5 --frames 400 -- --pad-press 0 --seconds 120
# The first title frame: composed as the native game composes it, and on the
# page's canvas as the game composed it there.
plan title --headless --trace --seed 1 --frames 1 --screenshot 0:/tmp/title.png -- \
  --copy-out "/tmp/title.png:$work/page-title.png" --seconds 120
plan canvas --trace --seed 1 --frames 1 --screenshot 0:/tmp/canvas.png -- \
  --first-frame "$work/canvas-shown.png" --copy-out "/tmp/canvas.png:$work/canvas-composed.png" --seconds 120
# Settings changed in the page's menu (the music two steps down) are there
# again after a reload.
settings_file="FS.readFile('/home/web/.config/hollowdrawn/settings', { encoding: 'utf8' })"
plan settings --seed 3 --frames 420 -- --keys Enter,ArrowDown,ArrowDown,ArrowDown,ArrowDown,ArrowDown,ArrowDown,Enter,ArrowDown,ArrowDown,ArrowLeft,ArrowLeft,Escape,Escape \
  --linger 1500 --seconds 120
plan reloaded --seed 3 --frames 30 -- --keep-storage --eval "$settings_file" --seconds 120
# A match played in the page (in real time), kept in its storage.
plan kept --seed 21 --input two.keys --trace --frames 900 -- --replays "$work/kept" --seconds 120
# Bad input: the native game's one line.
bad=(
  "--headless --trace --replay damaged.replay"
  "--headless --frames x"
  "--headless --seed 1 --input missing.keys"
)
for i in "${!bad[@]}"; do
  read -ra switches <<<"${bad[$i]}"
  plan "bad$i" "${switches[@]}" -- --until '^hollowdrawn: ' --notice --seconds 120
done
# A join link's code, in any case, does what --join CODE does (here, with no
# lobby behind the page, the same one line), the link's arg= switches too.
plan link-lower --headless join=k7m2qx -- --until '^hollowdrawn: ' --seconds 120
plan link-switch --headless --join K7M2QX -- --until '^hollowdrawn: ' --seconds 120
# A link whose code is none: told on the page, and the title as usual.
bad_links=("K7M2Q" "K7M2QO" "K7M2QX7" "" "<b>K7M2QX</b>" "K7M2QX&arg=--host")
for i in "${!bad_links[@]}"; do
  plan "badlink$i" "join=${bad_links[$i]}" -- --until first-frame --notice --seconds 120
done
# A damaged replay file opened in the plain page's picker.
plan opened -- --open-file "$work/site/damaged.replay" --until '^hollowdrawn: ' --notice --seconds 120
node --experimental-websocket "$here/web_page.mjs" "$work/site" --plan "$work/plan" || true

for entry in "${sessions[@]}"; do
  name=${entry%%:*}
  read -ra switches <<<"${entry#*:}"
  native "${switches[@]}" >"$work/$name.native" 2>/dev/null || true
  [[ -s $work/$name.err ]] && cat "$work/$name.err"
  same "$name" "$work/$name.native" "$work/$name.out"
done

for run in "keys:key presses: W" "pad:a pad's presses: its south button"; do
  name=${run%%:*}
  if grep -q ' scene battle$' "$work/$name.out" && grep -q ' action red Shot ' "$work/$name.out"; then
    echo "${run#*:} started a match and fired"
  else
    echo "${run#*:}: no match started and no shot fired:"; head -n 20 "$work/$name.out" "$work/$name.err"; fail=1
  fi
done

# The first title frame, pixel for pixel the native one; the canvas shows
# the page's frame pixel for pixel.
native --headless --seed 1 --frames 1 --screenshot "0:$work/native-title.png" >/dev/null
pixels() {  # NAME EXPECTED GOT
  local differ
  differ=$(compare -metric AE -alpha off "$2" "$3" null: 2>&1 || true)
  if [[ "$differ" == 0 ]]; then echo "$1: the same pixels"; else echo "$1: $differ pixels differ"; fail=1; fi
}
pixels "first title frame against the native one" "$work/native-title.png" "$work/page-title.png"
pixels "the canvas against the frame composed" "$work/canvas-composed.png" "$work/canvas-shown.png"

if grep -q '^eval: ".*\\nmusic-volume=90\\n' "$work/reloaded.err"; then
  echo "settings changed in the page's menu: there after a reload"
else
  echo "settings changed in the page's menu: not there after a reload: $(grep '^eval' "$work/reloaded.err")"; fail=1
fi

# The kept match plays natively to the page's lines of it.
shopt -s nullglob
kept=("$work"/kept/*.replay)
if [[ ${#kept[@]} -ne 1 ]]; then
  echo "kept replay: expected one file in the page's IndexedDB, found ${#kept[@]}"; cat "$work/kept.err"; fail=1
else
  native --headless --trace --replay "${kept[0]}" >"$work/kept.native" 2>/dev/null || true
  first=$(grep -m1 ' scene battle$' "$work/kept.out" | cut -d' ' -f1)
  awk -v f="$first" '$1 >= f' "$work/kept.out" | sed '$d' >"$work/kept-match.page"
  sed '$d' "$work/kept.native" >"$work/kept-match.native"
  same "kept replay" "$work/kept-match.native" "$work/kept-match.page"
fi

# Bad input: the native game's one line, in the console and on the page.
for i in "${!bad[@]}"; do
  read -ra switches <<<"${bad[$i]}"
  native "${switches[@]}" >/dev/null 2>"$work/bad.native" || true
  sed -i "s|$work/site/||" "$work/bad.native"
  line=$(head -n1 "$work/bad.native")
  if grep -qxF "$line" "$work/bad$i.err" && grep -qxF "notice: $line" "$work/bad$i.err"; then
    echo "bad input '${bad[$i]}': the native line, in the console and on the page"
  else
    echo "bad input '${bad[$i]}': native said '$line', the page: $(head -n3 "$work/bad$i.err")"; fail=1
  fi
done
link_line() { grep -m1 '^hollowdrawn: ' "$work/$1.err"; }
if [[ -n $(link_line link-switch) && $(link_line link-lower) == "$(link_line link-switch)" ]]; then
  echo "a join link's code in lower case: as --join, '$(link_line link-lower)'"
else
  echo "a join link's code: '$(link_line link-lower)', not --join's '$(link_line link-switch)'"; fail=1
fi
for i in "${!bad_links[@]}"; do
  line="hollowdrawn: this link's room code '${bad_links[$i]}' is not six of 23456789ABCDEFGHJKLMNPQRSTUVWXYZ"
  if grep -qxF "notice: $line" "$work/badlink$i.err" && ! grep -q '^web_page: ' "$work/badlink$i.err"; then
    echo "a join link with '${bad_links[$i]}': told on the page, and the title shown"
  else
    echo "a join link with '${bad_links[$i]}': the page: $(grep -v '^\[' "$work/badlink$i.err" | head -n3)"; fail=1
  fi
done
# The page keeps an opened file in its storage and plays it from there.
native --headless --trace --replay damaged.replay >/dev/null 2>"$work/bad.native" || true
line=$(head -n1 "$work/bad.native" | sed "s|$work/site/damaged.replay|/home/web/opened/damaged.replay|")
if grep -qxF "$line" "$work/opened.err" && grep -qxF "notice: $line" "$work/opened.err"; then
  echo "a damaged replay opened in the page: the native line, in the console and on the page"
else
  echo "a damaged replay opened in the page: native said '$line', the page: $(head -n3 "$work/opened.err")"; fail=1
fi
exit $fail
