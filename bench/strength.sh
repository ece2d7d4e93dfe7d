#!/usr/bin/env bash
# Prints the computer opponent's strength table: each level against each
# other level and against the scripted sparring partners (a beginner and a
# player who fires twice among them), in headless in-process matches with
# seeds varied and sides taken in turn
# (./bench/strength.sh [matches-per-pairing, default 200] [threads, default all cores]).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" --test
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target bench_strength >/dev/null
"$root/build-bench/bench/bench_strength" "${1:-200}" ${2:+"$2"}
