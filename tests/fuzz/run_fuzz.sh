#!/usr/bin/env bash
# Runs the image fuzz target for a bounded time from the seeds the tests
# make. Any finding (crash, sanitizer report, leak, timeout) fails the test;
# its input is kept in FUZZ_ARTIFACTS.
set -uo pipefail
: "${FUZZER:?}" "${FUZZ_SEEDS:?}" "${FUZZ_SECONDS:?}" "${FUZZ_ARTIFACTS:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds" "$work/corpus" "$FUZZ_ARTIFACTS"
"$FUZZ_SEEDS" "$work/seeds" || exit 1

"$FUZZER" -max_total_time="$FUZZ_SECONDS" -max_len=65536 -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$FUZZ_ARTIFACTS/" \
  "$work/corpus" "$work/seeds" >"$work/log" 2>&1
status=$?

grep -E '^(INFO: seed corpus|#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)' "$work/log"
if ((status != 0)); then
  echo "fuzz_image: finding (status $status):" >&2
  tail -n 60 "$work/log" >&2
  exit 1
fi
echo "fuzz_image: no findings"
