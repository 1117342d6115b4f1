#!/usr/bin/env bash
# Builds and runs every test, warnings as errors: the format check; the
# normal build (GCC, RelWithDebInfo) with every suite, the ones that boot
# guests, download, fuzz, cut the power and install the package included; GCC Release and
# clang with the ordinary tests (unit and end-to-end), so a warning or fault
# of one compiler or optimiser is met here first; then the ordinary tests
# under AddressSanitizer and UndefinedBehaviorSanitizer. The long suites run
# once, in the normal build.
#
# Every step runs whatever failed before it, so one run shows every
# failure; they are listed at the end, and the status is 1 if there was
# any.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${TRAX_JOBS:-$(nproc)}  # TRAX_JOBS: fewer on a shared machine
started=$SECONDS

failed=()
step() {  # WHAT COMMAND...
  local what=$1
  shift
  echo "=== $what"
  if ! "$@"; then
    failed+=("$what")
    return 1
  fi
}

configure_build_test() {  # DIR LABELS_LEFT_OUT CMAKE_OPTIONS...
  local dir=$1 left_out=$2
  shift 2
  local ctest_options=()
  [[ -n $left_out ]] && ctest_options=(-LE "$left_out")
  # A build that does not configure or compile has no tests to run.
  step "$dir: configure" cmake -S . -B "$dir" -DTRAX_WERROR=ON -DTRAX_TESTS=ON "$@" || return 0
  step "$dir: build" cmake --build "$dir" -j "$jobs" || return 0
  step "$dir: tests" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_options[@]}"
}

step "format" bash scripts/check-format.sh
configure_build_test build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRAX_TEST_VM=ON -DTRAX_TEST_BOOT=ON -DTRAX_TEST_FUZZ=ON -DTRAX_TEST_PACKAGE=ON \
  -DTRAX_TEST_CRASH=ON
configure_build_test build-release "" -DCMAKE_BUILD_TYPE=Release
configure_build_test build-clang "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
# The sanitizers slow the benchmark's smoke case to no purpose.
configure_build_test build-asan bench -DCMAKE_BUILD_TYPE=Debug -DTRAX_SANITIZE=ON

minutes=$(((SECONDS - started) / 60))
seconds=$(((SECONDS - started) % 60))
if ((${#failed[@]} > 0)); then
  echo "=== ${#failed[@]} step(s) failed (after ${minutes} min ${seconds} s):"
  printf '    %s\n' "${failed[@]}"
  exit 1
fi
echo "=== every build and test passed (${minutes} min ${seconds} s)"
