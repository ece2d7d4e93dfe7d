# shellcheck shell=bash
# Sourced by the benchmarks that run the game: sets `bin` to HOLLOWDRAWN_BIN
# when given, else to this tree's game, built for speed in build-bench.
if [[ -n "${HOLLOWDRAWN_BIN:-}" ]]; then
  bin=$HOLLOWDRAWN_BIN
else
  "$root/tools/install-deps.sh" --test
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-bench" -j"$(nproc)" --target hollowdrawn >/dev/null
  bin=$root/build-bench/hollowdrawn
fi
