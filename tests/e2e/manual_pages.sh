#!/usr/bin/env bash
# The manual pages: silent under mandoc's and groff's checks, and every
# command and option that `traximg --help` lists is in traximg(1).
set -euo pipefail
bin=${TRAX_BIN:?} source_dir=${TRAX_SOURCE_DIR:?}
pages=("$source_dir/man/trax.1" "$source_dir/man/traximg.1")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for page in "${pages[@]}"; do
  if ! report=$(mandoc -Tlint "$page" 2>&1) || [[ -n $report ]]; then
    fail "mandoc -Tlint $page: $report"
  fi
  if ! report=$(groff -man -ww -z "$page" 2>&1) || [[ -n $report ]]; then
    fail "groff -man -ww $page: $report"
  fi
done

help=$("$bin/traximg" --help </dev/null | tr -d '\r')
page=$(cat "$source_dir/man/traximg.1")
mapfile -t commands < <(sed -n 's/^ *traximg \([a-z][a-z-]*\).*/\1/p' <<<"$help" | sort -u)
((${#commands[@]} > 0)) || fail "no command found in traximg --help: $help"
for command in "${commands[@]}"; do
  grep -q "^\.B[IR]* traximg $command\b\|^\.B[IR]* \"\?$command\b" <<<"$page" ||
    fail "traximg(1) does not describe the command $command"
done
mapfile -t options < <(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
for option in "${options[@]}"; do
  grep -qF -- "\\-\\-${option#--}" <<<"$page" || fail "traximg(1) does not describe $option"
done

((failures == 0)) || exit 1
echo "manual pages: lint-clean; ${#commands[@]} commands and ${#options[@]} options described"
