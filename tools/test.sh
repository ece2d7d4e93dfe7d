#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build with
# warnings as errors (and the Debian package test), then the same suite (soak
# run included) under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, then a bounded fuzzing run of the key-script and
# command-line parsers.
#
# FUZZ_SECONDS (default 60) sets the length of the fuzzing run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" --test
jobs=$(nproc)
export SDL_AUDIODRIVER=dummy
started=$SECONDS

echo "== build and test (warnings as errors)"
# This build also packs, installs and removes the Debian package (as root).
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLLOWDRAWN_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DHOLLOWDRAWN_PACKAGE_TEST=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DHOLLOWDRAWN_WERROR=ON -DHOLLOWDRAWN_SANITIZE=ON >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
# Leaks inside system libraries are listed in tests/lsan.supp; ours fail.
ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

echo "== fuzz the key-script and command-line parsers (${FUZZ_SECONDS:-60} s)"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLLOWDRAWN_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs" --target fuzz_key_script
# New inputs go to the build's own corpus; the seeds in the tree stay as they are.
mkdir -p "$root/build-fuzz/corpus" "$root/build-fuzz/crashes"
fuzzlog="$root/build-fuzz/fuzz.log"
if ! "$root/build-fuzz/tests/fuzz_key_script" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
    -dict="$root/tests/fuzz_key_script.dict" -artifact_prefix="$root/build-fuzz/crashes/" \
    "$root/build-fuzz/corpus" "$root/tests/fuzz_corpus" >"$fuzzlog" 2>&1; then
  tail -n 60 "$fuzzlog"
  echo "fuzzing found a failure; the input is in $root/build-fuzz/crashes/" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$fuzzlog"

echo "== all tests passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
