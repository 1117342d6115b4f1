#!/usr/bin/env bash
# Builds the Debian package with the README's command, checks it with
# lintian and what it holds, installs it with apt-get, checks the hardening
# of the installed programs, runs them and their manual pages, compares
# their versions with the package's, and removes the package again. Where
# a trax package is installed already (the user's own), the package is
# only built and checked as a file, and the user's package is left alone.
#
#   bash scripts/package-test.sh [BUILD_DIR]      (default: build)
#
# BUILD_DIR gives the version and holds the package's own build
# (BUILD_DIR/package-build).
#
# Installing needs root (or sudo without a password). Exit 77 (a skip for
# CTest) only when neither is there; CI runs as root. Checking the package
# as a file, beside a trax package of the user's, needs neither.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)

fail() {
  echo "package-test: $*" >&2
  exit 1
}

# Never replace or remove a trax package that this test did not install:
# one in any state dpkg knows (installed, half-installed, its configuration
# files left) is the user's.
installed_state=$(dpkg-query -W -f '${db:Status-Status}' trax 2>/dev/null || true)
users_package=0
[[ -n $installed_state && $installed_state != not-installed ]] && users_package=1

version=$(sed -n 's/^TRAX_VERSION:INTERNAL=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build_dir/CMakeCache.txt"
arch=$(dpkg --print-architecture)

# The package is built by the README's own command, into a folder of its
# own instead of build-deb.
readme_command=$(grep -m1 -e '--target package' "$source_dir/README.md" | sed 's/^ *//')
[[ $readme_command == *build-deb* ]] || fail "no package command in README.md: $readme_command"
deb_build="$build_dir/package-build"
rm -rf "$deb_build"
(cd "$source_dir" && eval "${readme_command//build-deb/$deb_build}") >"$build_dir/package-build.log" 2>&1 ||
  fail "the README's package command failed: $readme_command (see $build_dir/package-build.log)"
deb="$deb_build/trax_${version}_${arch}.deb"
[[ -f $deb ]] || fail "the README's command made no $deb: $(ls "$deb_build"/*.deb 2>/dev/null)"
with_traximg=0
[[ -x $deb_build/traximg ]] && with_traximg=1

# Debian's checks: no error, no warning, and no hardening tag at any level.
lintian_report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) ||
  fail "lintian: $lintian_report"
! grep -q 'hardening' <<<"$lintian_report" || fail "lintian: $lintian_report"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == trax ]] || fail "package name: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "architecture: $(field Architecture)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "maintainer: $(field Maintainer)"
[[ $(field Suggests) == "mtools, dosfstools" ]] || fail "suggests: $(field Suggests)"
[[ -z $(field Homepage) ]] || fail "a homepage that does not exist: $(field Homepage)"
description=$(field Description)
grep -q 'floppy' <<<"$description" || fail "description: $description"
[[ $(wc -l <<<"$description") -ge 3 ]] || fail "no long description: $description"
# Every command of traximg, as its usage text lists them, is named.
if [[ -x $deb_build/traximg ]]; then
  commands=$("$deb_build/traximg" --help | sed -n 's/^   traximg \([a-z][a-z]*\).*/\1/p' | sort -u)
  [[ -n $commands ]] || fail "no commands in traximg --help"
  for command in $commands; do
    grep -qw -- "$command" <<<"$description" || fail "the description does not name '$command'"
  done
fi
# Shared libraries only, as dpkg-shlibdeps found them (none for a static
# build): traximg's checksums come from nettle and zlib.
depends=$(field Depends)
for dependency in ${depends//,/ }; do
  case $dependency in
    libc6 | libgcc-s1 | libstdc++6 | libnettle8 | zlib1g | \(* | *\)) ;;
    *) fail "unexpected dependency in: $depends" ;;
  esac
done
if file -L "$deb_build/trax" | grep -q 'dynamically linked'; then
  grep -q 'libc6' <<<"$depends" || fail "dynamic build without libc6 dependency: '$depends'"
fi

# The files.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(./usr/bin/trax ./usr/share/man/man1/trax.1.gz ./usr/share/doc/trax/copyright
  ./usr/share/doc/trax/changelog.gz ./usr/share/doc/trax/README.md)
if ((with_traximg)); then
  expected+=(./usr/bin/traximg ./usr/share/man/man1/traximg.1.gz)
fi
for path in "${expected[@]}"; do
  grep -qx -- "$path" <<<"$contents" || fail "$path missing from the package"
done

if ((users_package)); then
  echo "package-test: a trax package is installed ($installed_state): $(basename "$deb") was checked"
  echo "package-test: as a file only (contents, control fields, lintian), not installed;"
  echo "package-test: the installed package was left as it is"
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "package-test: installing a package needs root or sudo without a password; skipped" >&2
  exit 77
fi


cleanup() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y trax >/dev/null 2>&1 || true
}
trap cleanup EXIT
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >/dev/null ||
  fail "apt-get install $deb failed"

[[ $(command -v trax) == /usr/bin/trax ]] || fail "trax is not /usr/bin/trax: $(command -v trax)"
file /usr/bin/trax | grep -q 'stripped' || fail "trax is not stripped: $(file /usr/bin/trax)"
file /usr/bin/trax | grep -q 'not stripped' && fail "trax is not stripped: $(file /usr/bin/trax)"

# Hardening of the installed programs: PIE, stack protector, relro and
# bindnow as hardening-check finds them. Debian 12's flags have no control
# flow protection; fortification is seen by the fortified open linked in,
# since no other call has a size the compiler could check.
programs=(/usr/bin/trax)
((with_traximg)) && programs+=(/usr/bin/traximg)
hardening=$(hardening-check --nofortify --nocfprotection "${programs[@]}" 2>&1) ||
  fail "hardening-check: $hardening"
for program in "${programs[@]}"; do
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q ' __open_2@' <<<"$symbols" ||
    fail "$program has no fortified function: not built with _FORTIFY_SOURCE"
done

# The documentation folder: the licence, the changelog of this version, the README.
grep -qx 'License: Expat' /usr/share/doc/trax/copyright || fail "copyright names no licence"
grep -q 'Copyright: .* the TRAX developers' /usr/share/doc/trax/copyright ||
  fail "copyright names no holder"
[[ $(zcat /usr/share/doc/trax/changelog.gz | head -1) == "trax ($version) "* ]] ||
  fail "changelog's newest entry: $(zcat /usr/share/doc/trax/changelog.gz | head -1)"
cmp -s /usr/share/doc/trax/README.md "$source_dir/README.md" || fail "README.md differs from the source's"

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
  (cd "$work" && /usr/bin/traximg create new.img 720 >/dev/null) || fail "traximg create failed"
  [[ $(stat -c %s "$work/new.img") -eq 737280 ]] || fail "traximg create made $(stat -c %s "$work/new.img") bytes"
fi

# The manual pages, as installed, render without a warning, and man finds them.
pages=(trax)
((with_traximg)) && pages+=(traximg)
for page in "${pages[@]}"; do
  installed=/usr/share/man/man1/$page.1.gz
  [[ -f $installed ]] ||
    fail "$installed not installed (does a dpkg path-exclude drop /usr/share/man?)"
  [[ $(man -w "$page") == "$installed" ]] || fail "man -w $page gives $(man -w "$page")"
  rendered=$(MANWIDTH=80 man "$page" 2>"$work/man.err") || fail "man $page failed"
  [[ ! -s $work/man.err ]] || fail "man $page warns: $(cat "$work/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES; do
    grep -q "^$section" <<<"$rendered" || fail "$page(1) has no $section section"
  done
done
installed_pages=("${pages[@]/#//usr/share/man/man1/}")
traximg=/usr/bin/traximg
((with_traximg)) || traximg=/usr/bin/trax
bash "$source_dir/tests/package/versions.sh" "$version" /usr/bin/trax "$traximg" \
  "${installed_pages[@]/%/.1.gz}" || fail "the installed programs and pages differ from version $version"

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y trax >/dev/null ||
  fail "apt-get remove trax failed"
for path in /usr/bin/trax /usr/bin/traximg /usr/share/man/man1/trax.1.gz /usr/share/doc/trax/README.md; do
  [[ ! -e $path ]] || fail "$path left behind after removal"
done
echo "package-test: $(basename "$deb") built, installed, run and removed"
