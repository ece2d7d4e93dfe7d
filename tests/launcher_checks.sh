#!/usr/bin/env bash
# Runs an installed launcher as a user would, from a folder of their own with
# file names relative to it, and holds it to the game run from the source
# tree: launcher_checks.sh LAUNCHER GAME ASSETS (GAME run in ASSETS is the
# reference). LAUNCHER may be a bare name found on the PATH.
set -euo pipefail
launcher=$1
game=$(readlink -f "$2")
assets=$(readlink -f "$3")
here=$(mktemp -d)
trap 'rm -rf "$here"' EXIT
cd "$here"
fail() { echo "$*" >&2; exit 1; }

# Red steps in and shoots blue down.
printf '%s\n' '2 W down' '4 W up' '190 D down' '220 D up' '240 W down' '242 W up' > duel.keys
run=(--headless --trace --seed 1 --frames 300)
expected=$(cd "$assets" && SDL_AUDIODRIVER=dummy "$game" "${run[@]}" --input "$here/duel.keys" \
           --screenshot 270:"$here/expected.png")
grep -q '^2 scene battle$' <<<"$expected" && grep -q ' hit blue ' <<<"$expected" ||
  fail "the reference run did not play the duel: $expected"

# Relative names, both spellings of each switch, all meaning this folder.
status=0
actual=$(SDL_AUDIODRIVER=dummy "$launcher" "${run[@]}" --input duel.keys --record rec.keys \
         --screenshot 270:shot.png 2>err.txt) || status=$?
[[ $status -eq 0 ]] || fail "launcher exited with $status: $(cat err.txt)"
[[ "$actual" == "$expected" ]] || fail "the launcher's trace differs from the game's:
$(diff <(echo "$expected") <(echo "$actual") | head -20)"
[[ ! -s err.txt ]] || fail "stderr: $(cat err.txt)"
cmp -s shot.png expected.png || fail "the screenshot differs from the game's (or is missing)"
replay=$(SDL_AUDIODRIVER=dummy "$launcher" "${run[@]}" --input=rec.keys --screenshot=270:again.png 2>err.txt) ||
  fail "replaying the recorded keys failed: $(cat err.txt)"
[[ "$replay" == "$expected" ]] || fail "the replay of rec.keys differs from the recorded run"
cmp -s again.png expected.png || fail "the replay's screenshot differs (or is missing)"

# A value the game refuses is still refused through the launcher, with the
# game's own line: the launcher must not turn it into something valid.
rm err.txt
refused() {
  local before status=0 err direct
  before=$(ls -A)
  SDL_AUDIODRIVER=dummy "$launcher" --headless --frames 5 "$@" >out.txt 2>err.txt || status=$?
  err=$(cat err.txt)
  direct=$("$game" --headless --frames 5 "$@" 2>&1 >/dev/null) || true
  [[ $status -eq 2 ]] || fail "'$*': exit $status through the launcher, not 2 ($err)"
  [[ $(wc -l <err.txt) -eq 1 && ! -s out.txt ]] || fail "'$*': not one line on stderr and nothing on stdout: $err"
  [[ "$err" == "$direct" ]] || fail "'$*': the launcher says '$err', the game itself '$direct'"
  rm -f out.txt err.txt
  [[ "$(ls -A)" == "$before" ]] || fail "'$*' left files behind: $(ls -A)"
}
refused --screenshot 300
refused --screenshot=300
refused --screenshot x:shot.png
refused --screenshot :shot.png
refused --screenshot 5:
refused --screenshot=5:
refused --screenshot
refused --record ''
refused --record=
refused --input ''
refused --input=
refused --input /nonexistent/duel.keys
refused --replay ''
refused --replay=
refused --replay /nonexistent/match.replay
refused --replay "$here/duel.keys"
echo "launcher $launcher: same trace and screenshot as the game, refused values refused"
