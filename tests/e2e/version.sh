#!/usr/bin/env bash
# One version everywhere: the build's version string is the one in trax's
# banner, traximg's first line, both manual pages, the package's settings
# and the newest changelog entry.
set -euo pipefail
bin=${TRAX_BIN:?} source_dir=${TRAX_SOURCE_DIR:?}
version=$(sed -n 's/^TRAX_VERSION:INTERNAL=//p' "$bin/CMakeCache.txt")
[[ -n $version ]] || { echo "no TRAX_VERSION in $bin/CMakeCache.txt" >&2; exit 1; }

bash "$source_dir/tests/package/versions.sh" "$version" "$bin/trax" "$bin/traximg" \
  "$source_dir"/man/*.1

package=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$bin/CPackConfig.cmake")
[[ $package == "$version" ]] || { echo "the package's version is '$package', not $version" >&2; exit 1; }
newest=$(head -1 "$source_dir/cmake/deb/changelog")
[[ $newest == "trax ($version) "* ]] || { echo "the changelog's newest entry: $newest" >&2; exit 1; }
