#!/usr/bin/env bash
# Builds and runs every test, warnings as errors: the format check; the
# normal build (GCC, RelWithDebInfo) with every suite, the ones that boot
# guests, download, fuzz, cut the power and install the package included; GCC Release and
# clang with the ordinary tests (unit and end-to-end), so a warning or fault
# of one compiler or optimiser is met here first; then the ordinary tests
# under AddressSanitizer and UndefinedBehaviorSanitizer. The long suites run
# once, in the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TRAX_JOBS:-$(nproc)}  # TRAX_JOBS: fewer on a shared machine

bash scripts/check-format.sh

configure_build_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DTRAX_WERROR=ON -DTRAX_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

configure_build_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRAX_TEST_VM=ON -DTRAX_TEST_BOOT=ON -DTRAX_TEST_FUZZ=ON -DTRAX_TEST_PACKAGE=ON \
  -DTRAX_TEST_CRASH=ON
configure_build_test build-release -DCMAKE_BUILD_TYPE=Release
configure_build_test build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
# The sanitizers slow the benchmark's smoke case to no purpose.
cmake -S . -B build-asan -DTRAX_WERROR=ON -DTRAX_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DTRAX_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE bench
