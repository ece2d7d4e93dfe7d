#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the rules alone
# (built without SDL), the normal build with warnings as errors (and the
# Debian package test), the Windows build with its tests under wine, the
# browser build with its page in headless Chromium and its Debian package
# served by the lobby's, then
# the same suite (soak run included) under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, then
# bounded fuzzing runs of the key-script and command-line parsers, of the
# online packet decoder, of the replay file reader and of the lobby.
#
# FUZZ_SECONDS (default 60) sets the length of each fuzzing run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" --test
jobs=$(nproc)
export SDL_AUDIODRIVER=dummy
started=$SECONDS

# The builds are CMakePresets.json's, so that a developer's loop and this
# script make the same ones.
cd "$root"
echo "== the rules and their tests alone, with no SDL, ENet or screen in the build"
cmake --preset rules >/dev/null
cmake --build --preset rules -j"$jobs"
ctest --preset rules -j"$jobs"

echo "== build and test (warnings as errors)"
# This build also packs, installs and removes the Debian package (as root).
cmake --preset default -DHOLLOWDRAWN_PACKAGE_TEST=ON >/dev/null
cmake --build --preset default -j"$jobs"
# The browser's libraries build meanwhile: their configure steps run one
# check at a time, and many of these tests spend their time waiting on real
# time. Their packages come first, so no two apt runs meet.
"$root/tools/web.sh" --prepare
web_libraries_log=$(mktemp)
"$root/tools/web.sh" --libraries-only >"$web_libraries_log" 2>&1 &
web_libraries=$!
ctest --preset default -j"$jobs"

echo "== the Windows build (libraries cached), its rules' tests and the game against the Linux build, under wine"
"$root/tools/windows.sh"
# The rules' tests in one wine process: a process a test would cost wine's start-up each time.
WINEPREFIX="$root/build-windows/wineprefix" WINEDEBUG=-all wine "$root/build-windows/hollowdrawn_rules_tests.exe" --gtest_brief=1
"$root/tests/windows/wine_tests.sh" "$root/build-windows/hollowdrawn.exe" "$root/build/hollowdrawn" \
  "$root/build/lobby/hollowdrawn-lobby" "$root/assets" "$root/tests/fixtures" "$root/build-windows/wineprefix"

echo "== the browser build (libraries cached) and its page in headless Chromium against the Linux build"
wait "$web_libraries" || { cat "$web_libraries_log"; echo "the browser's libraries did not build" >&2; exit 1; }
rm -f "$web_libraries_log"
"$root/tools/web.sh" --package
"$root/tests/web_page.sh" "$root/build/hollowdrawn" "$root/assets" "$root/build-web"
"$root/tests/web_online.sh" "$root/build/hollowdrawn" "$root/build/lobby/hollowdrawn-lobby" "$root/assets" \
  "$root/tests/fixtures" "$root/build-web"
# The lobby's package again, with the page's beside it: the page served from where it installs
# (as root; 77 is its "skipped").
"$root/tests/lobby_package_test.sh" "$root/build" "$(echo "$root"/build-web-cmake/hollowdrawn-web_*_all.deb)" ||
  (($? == 77))
# Two pages behind port-randomising routers, in network namespaces (as root; 77: none can be made here).
"$root/tests/web_turn_nat.sh" "$root/build/lobby/hollowdrawn-lobby" "$root/tests/fixtures" "$root/build-web" ||
  [[ $? -eq 77 ]]

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
# Leaks inside system libraries are listed in tests/lsan.supp; ours fail.
ctest --preset sanitize -j"$jobs"

echo "== fuzz the key-script and command-line parsers, the packet and beacon decoders, the replay reader and the lobby (${FUZZ_SECONDS:-60} s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
# fuzz TARGET SEEDS [libFuzzer options]: new inputs go to the build's own
# corpus; the seeds in the tree stay as they are.
fuzz() {
  local target=$1 seeds=$2
  shift 2
  local out="$root/build-fuzz/$target"
  mkdir -p "$out/corpus" "$out/crashes"
  if ! "$root/build-fuzz/tests/$target" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
      -artifact_prefix="$out/crashes/" "$@" "$out/corpus" "$seeds" >"$out/fuzz.log" 2>&1; then
    tail -n 60 "$out/fuzz.log"
    echo "fuzzing $target found a failure; the input is in $out/crashes/" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$out/fuzz.log" | paste -sd' ')"
}
fuzz fuzz_key_script "$root/tests/fuzz_corpus" -dict="$root/tests/fuzz_key_script.dict"
fuzz fuzz_packet "$root/tests/fuzz_packet_corpus"
fuzz fuzz_replay "$root/tests/fuzz_replay_corpus"
fuzz fuzz_lobby "$root/tests/fuzz_lobby_corpus"

echo "== all tests passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
