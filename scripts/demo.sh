#!/usr/bin/env bash
# The main job on an emulated 1.44 MB floppy, no hardware needed: a
# formatted disk with a few files is copied into an image, the image is
# written onto a blank second disk, and the two disks are compared.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

if [[ ! -x build/trax ]]; then
  echo "== Building TRAX (build/)"
  # A fresh build leaves the tests out: the demo needs only .ci/install demo.
  tests=()
  [[ -f build/CMakeCache.txt ]] || tests=(-DTRAX_TESTS=OFF)
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
  cmake --build build -j "$(nproc)" --target trax
fi
trax="$source_dir/build/trax"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "== Working in $work"

echo "== Making disk1.img: a formatted 1.44 MB floppy with three files"
mkfs.fat -C -n TRAXDEMO disk1.img 1440 >/dev/null
printf 'Hallo von TRAX.\r\n' >LIESMICH.TXT
seq 1 20000 >ZAHLEN.TXT
head -c 200000 /dev/urandom >DATEN.BIN
MTOOLS_SKIP_CHECK=1 mcopy -i disk1.img LIESMICH.TXT ZAHLEN.TXT DATEN.BIN ::/
MTOOLS_SKIP_CHECK=1 mdir -i disk1.img ::/

echo "== Disk to image: TRAX_DRIVE_A=disk1.img trax A: copy.img </dev/null"
TRAX_DRIVE_A=disk1.img "$trax" A: copy.img </dev/null
echo

echo "== Making disk2.img: a blank disk of 1474560 bytes"
head -c 1474560 /dev/zero >disk2.img

echo "== Image to disk: TRAX_DRIVE_A=disk2.img trax copy.img A: </dev/null"
TRAX_DRIVE_A=disk2.img "$trax" copy.img A: </dev/null
echo

echo "== Comparing: cmp disk1.img disk2.img"
if cmp disk1.img disk2.img; then
  echo "The two disks are equal, byte for byte ($(stat -c %s disk2.img) bytes)."
else
  echo "The two disks differ." >&2
  exit 1
fi
