#!/usr/bin/env bash
# Builds the Debian package from a finished build, checks what it holds,
# installs it with apt-get, runs the installed programs and manual pages, and
# removes the package again.
#
#   bash scripts/package-test.sh [BUILD_DIR]      (default: build)
#
# Installing needs root (or sudo without a password). Exit 77 (a skip for
# CTest) only when neither is there; CI runs as root.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)

fail() {
  echo "package-test: $*" >&2
  exit 1
}

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "package-test: installing a package needs root or sudo without a password; skipped" >&2
  exit 77
fi

# Never replace or remove a trax package that this test did not install.
if dpkg-query -W -f '${Status}' trax 2>/dev/null | grep -q 'ok installed'; then
  fail "a trax package is installed already; remove it first (apt-get remove trax)"
fi

version=$(sed -n 's/^TRAX_VERSION:INTERNAL=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build_dir/CMakeCache.txt"
arch=$(dpkg --print-architecture)
deb="$build_dir/trax_${version}_${arch}.deb"
with_traximg=0
[[ -x $build_dir/traximg ]] && with_traximg=1

rm -f "$build_dir"/trax_*.deb
(cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake >/dev/null) || fail "cpack failed"
[[ -f $deb ]] || fail "cpack made no $deb: $(ls "$build_dir"/*.deb 2>/dev/null)"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == trax ]] || fail "package name: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "architecture: $(field Architecture)"
[[ -n $(field Maintainer) ]] || fail "no maintainer"
description=$(field Description)
grep -q 'floppy' <<<"$description" || fail "description: $description"
[[ $(wc -l <<<"$description") -ge 3 ]] || fail "no long description: $description"
# Shared libraries only, as dpkg-shlibdeps found them (none for a static
# build): traximg's checksums come from nettle and zlib.
depends=$(field Depends)
for dependency in ${depends//,/ }; do
  case $dependency in
    libc6 | libgcc-s1 | libstdc++6 | libnettle8 | zlib1g | \(* | *\)) ;;
    *) fail "unexpected dependency in: $depends" ;;
  esac
done
if file -L "$build_dir/trax" | grep -q 'dynamically linked'; then
  grep -q 'libc6' <<<"$depends" || fail "dynamic build without libc6 dependency: '$depends'"
fi

# The files.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(./usr/bin/trax ./usr/share/man/man1/trax.1.gz)
if ((with_traximg)); then
  expected+=(./usr/bin/traximg ./usr/share/man/man1/traximg.1.gz)
fi
for path in "${expected[@]}"; do
  grep -qx -- "$path" <<<"$contents" || fail "$path missing from the package"
done

cleanup() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y trax >/dev/null 2>&1 || true
}
trap cleanup EXIT
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >/dev/null ||
  fail "apt-get install $deb failed"

[[ $(command -v trax) == /usr/bin/trax ]] || fail "trax is not /usr/bin/trax: $(command -v trax)"
file /usr/bin/trax | grep -q 'stripped' || fail "trax is not stripped: $(file /usr/bin/trax)"
file /usr/bin/trax | grep -q 'not stripped' && fail "trax is not stripped: $(file /usr/bin/trax)"

# No arguments: banner, usage, status 220.
status=0
output=$(/usr/bin/trax 2>&1) || status=$?
[[ $status -eq 220 ]] || fail "trax without arguments ended with $status, not 220"
grep -q 'Gebrauch:    TRAX.EXE <Quelle> <Ziel>' <<<"$output" || fail "no usage text: $output"

# The installed program copies an emulated disk and writes it back.
work=$(mktemp -d)
trap 'rm -rf "$work"; cleanup' EXIT
mkfs.fat -C "$work/disk.img" 1440 >/dev/null
(cd "$work" && TRAX_DRIVE_A=disk.img /usr/bin/trax A: copy.img </dev/null >/dev/null) ||
  fail "trax A: copy.img failed"
cmp "$work/disk.img" "$work/copy.img" || fail "the copy differs from the disk"
truncate -s 1440K "$work/blank.img"
(cd "$work" && TRAX_DRIVE_B=blank.img /usr/bin/trax copy.img B: </dev/null >/dev/null) ||
  fail "trax copy.img B: failed"
cmp "$work/disk.img" "$work/blank.img" || fail "the disk written differs from the image"

if ((with_traximg)); then
  [[ $(command -v traximg) == /usr/bin/traximg ]] || fail "traximg is not /usr/bin/traximg"
  /usr/bin/traximg info "$work/copy.img" >/dev/null || fail "traximg info failed"
fi

# The manual pages, as installed, render without a warning, and man finds them.
pages=(trax)
((with_traximg)) && pages+=(traximg)
for page in "${pages[@]}"; do
  installed=/usr/share/man/man1/$page.1.gz
  [[ -f $installed ]] ||
    fail "$installed not installed (does a dpkg path-exclude drop /usr/share/man?)"
  rendered=$(MANWIDTH=80 man -l "$installed" 2>"$work/man.err") || fail "man -l $installed failed"
  [[ ! -s $work/man.err ]] || fail "man -l $installed warns: $(cat "$work/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES; do
    grep -q "^$section" <<<"$rendered" || fail "$page(1) has no $section section"
  done
  [[ $(man -w "$page") == "$installed" ]] || fail "man -w $page gives $(man -w "$page")"
done

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y trax >/dev/null ||
  fail "apt-get remove trax failed"
[[ ! -e /usr/bin/trax ]] || fail "/usr/bin/trax left behind after removal"
echo "package-test: $(basename "$deb") built, installed, run and removed"
