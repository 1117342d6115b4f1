#!/usr/bin/env bash
# Checks that the programs and their manual pages all carry one version.
#
#   bash tests/package/versions.sh VERSION TRAX TRAXIMG PAGE...
#
# TRAX's banner names it after "Version"; traximg's first line of
# `--version` (or of `--help` where there is no --version) holds it as a
# word; each page's .TH gives "TRAX VERSION" as its source. Pages may be
# gzip-compressed, as installed. Prints what differs and ends with status 1.
set -euo pipefail
version=$1 trax=$2 traximg=$3
shift 3
failures=0
differs() {
  echo "versions: $1 says '$2', not $version" >&2
  failures=$((failures + 1))
}

banner=$("$trax" </dev/null 2>/dev/null | tr -d '\r' | grep -m1 'Version' || true)
found=$(sed -n 's/^TRAX  Version \([^ ]*\) .*/\1/p' <<<"$banner")
[[ $found == "$version" ]] || differs "$trax's banner" "$banner"

status=0
text=$("$traximg" --version 2>/dev/null </dev/null) || status=$?
((status == 0)) || text=$("$traximg" --help 2>/dev/null </dev/null) || true
first_line=$(head -1 <<<"$text")
first_line=${first_line%$'\r'}
[[ " $first_line " == *" $version "* ]] || differs "$traximg's first line" "$first_line"

(($# > 0)) || { echo "versions: no manual page given" >&2; exit 1; }
for page in "$@"; do
  th=$(zcat -f -- "$page" | grep -m1 '^\.TH ' || true)
  source=$(sed -n 's/^\.TH [^ ]* [^ ]* "[^"]*" "\([^"]*\)".*/\1/p' <<<"$th")
  [[ $source == "TRAX $version" ]] || differs "$page's .TH" "$th"
done
((failures == 0))
