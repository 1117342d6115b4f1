#!/usr/bin/env bash
# The fuzz target's entry, without libFuzzer, on every seed.
set -euo pipefail
: "${FUZZ_REPLAY:?}" "${FUZZ_SEEDS:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$FUZZ_SEEDS" "$work"
inputs=("$work"/*)
((${#inputs[@]} >= 7)) || { echo "too few seeds: ${#inputs[@]}" >&2; exit 1; }
out=$("$FUZZ_REPLAY" "${inputs[@]}")
echo "$out"
[[ $out == "fuzz_replay: ${#inputs[@]} inputs" ]]
