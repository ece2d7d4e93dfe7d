#!/usr/bin/env bash
# Prints the computer opponent's strength table: each level against each
# other level and against four scripted sparring partners, in headless
# in-process matches with seeds varied and sides taken in turn
# (./bench/strength.sh [matches-per-pairing, default 200]).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" --test
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target bench_strength >/dev/null
"$root/build-bench/bench/bench_strength" "${1:-200}"
