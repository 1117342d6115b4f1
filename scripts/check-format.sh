#!/usr/bin/env bash
# Fails, naming each file, when a C++ source of the repository is not as
# clang-format makes it with the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14) ||
  { echo "check-format: clang-format is not installed (.ci/packages.d/format)" >&2; exit 1; }
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.cc' '*.hpp')
((${#sources[@]} > 0)) || { echo "check-format: no sources found" >&2; exit 1; }
if ! "$format" --dry-run --Werror "${sources[@]}"; then
  echo "check-format: the files above are not formatted; run: clang-format -i FILE" >&2
  exit 1
fi
echo "check-format: ${#sources[@]} files formatted"
