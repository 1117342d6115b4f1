#!/usr/bin/env bash
# Builds the two probes in the build folder BUILD: the include down the
# order builds, the one against it fails for want of the header.
set -uo pipefail
build=$1
fail() { echo "layers: $*" >&2; exit 1; }
out=$(cmake --build "$build" --target layer_probe_downward 2>&1) ||
  fail "an include down the order does not build: $out"
out=$(cmake --build "$build" --target layer_probe_upward 2>&1) &&
  fail "geometry/ reached image/bpb.h, which lies above it"
grep -Eq "image/bpb\.h.*(No such file|not found)|(No such file|not found).*image/bpb\.h" <<<"$out" ||
  fail "the upward probe failed, but not for want of the header: $out"
echo "layers: the include against the order is refused"
