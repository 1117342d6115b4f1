#!/usr/bin/env bash
# The fuzz target's entry, without libFuzzer, on the seed corpus and on
# inputs chosen for paths the seeds do not reach: a file of 0xFF that no
# recogniser takes, opened for writing all the same (its boot sector
# multiplies 65535 by 65535), and an empty file.
set -euo pipefail
: "${FUZZ_REPLAY:?}" "${FUZZ_SEEDS:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds"
"$FUZZ_SEEDS" "$work/seeds"
head -c 10512 /dev/zero | tr '\0' '\377' >"$work/all-ff"
: >"$work/empty"
inputs=("$work"/seeds/* "$work/all-ff" "$work/empty")
((${#inputs[@]} >= 5)) || { echo "too few seeds: ${#inputs[@]}" >&2; exit 1; }
out=$("$FUZZ_REPLAY" "${inputs[@]}")
echo "$out"
[[ $out == "fuzz_replay: ${#inputs[@]} inputs" ]]
