#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the rules alone
# (built without SDL), the normal build with warnings as errors (and the
# Debian package test), the Windows build with its tests under wine, then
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

echo "== the rules and their tests alone, with no SDL, ENet or screen in the build"
cmake -S "$root" -B "$root/build-rules" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLLOWDRAWN_WERROR=ON \
  -DHOLLOWDRAWN_RULES_ONLY=ON >/dev/null
cmake --build "$root/build-rules" -j"$jobs"
ctest --test-dir "$root/build-rules" --output-on-failure -j"$jobs"

echo "== build and test (warnings as errors)"
# This build also packs, installs and removes the Debian package (as root).
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLLOWDRAWN_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DHOLLOWDRAWN_PACKAGE_TEST=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== the Windows build (libraries cached), its rules' tests and the game against the Linux build, under wine"
"$root/tools/windows.sh"
# The rules' tests in one wine process: a process a test would cost wine's start-up each time.
WINEPREFIX="$root/build-windows/wineprefix" WINEDEBUG=-all wine "$root/build-windows/hollowdrawn_rules_tests.exe" --gtest_brief=1
"$root/tests/windows/wine_tests.sh" "$root/build-windows/hollowdrawn.exe" "$root/build/hollowdrawn" \
  "$root/build/lobby/hollowdrawn-lobby" "$root/assets" "$root/tests/fixtures" "$root/build-windows/wineprefix"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DHOLLOWDRAWN_WERROR=ON -DHOLLOWDRAWN_SANITIZE=ON >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
# Leaks inside system libraries are listed in tests/lsan.supp; ours fail.
ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

echo "== fuzz the key-script and command-line parsers, the packet and beacon decoders, the replay reader and the lobby (${FUZZ_SECONDS:-60} s each)"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLLOWDRAWN_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs" --target fuzz_key_script fuzz_packet fuzz_replay fuzz_lobby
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
