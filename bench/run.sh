#!/usr/bin/env bash
# Runs every benchmark in one go and writes bench/RESULTS.md:
#
#   bash bench/run.sh
#
# BENCH_ROUNDS (default 51, at least 10): rounds of each measurement.
# BENCH_DIR: where the emulated disks and images are made (default: the
# system's temporary directory); the file system there is in the results.
# BENCH_BUILD: the build folder (default build-bench, so the tests' build/
# keeps its settings: the floor program is built only here).
# Needs the packages of .ci/packages.d/bench. Takes a few minutes; keep the
# machine otherwise idle.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAX_BENCH=ON -DTRAX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
exec python3 bench/run.py --build "$build" --source . --rounds "${BENCH_ROUNDS:-51}" \
  --out bench/RESULTS.md ${BENCH_DIR:+--work-parent "$BENCH_DIR"}
