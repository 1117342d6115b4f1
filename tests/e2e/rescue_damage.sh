#!/usr/bin/env bash
# rescue on practice disks with a FAT12 file system: the damaged files in
# its final report, and --order fs reading the structures and the clusters
# in use first without changing the image or the map's blocks.
source "$(dirname "$0")/copy_lib.bash"
for tool in mformat istat; do
  command -v "$tool" >/dev/null || { echo "missing $tool (.ci/packages.d/create, rescue)" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1

# a.txt at the start, z.bin behind a gap the deleted filler leaves free.
mformat -C -f 1440 -i disk.img ::
head -c 3000 /dev/urandom >a.txt
head -c 700000 /dev/urandom >filler
head -c 20000 /dev/urandom >z.bin
mcopy -i disk.img a.txt filler z.bin ::
mdel -i disk.img ::/filler
export TRAX_DRIVE_A=$scratch/disk.img
first_sector() {  # NAME: the first sector of the file, by Sleuth Kit
  local inode
  inode=$(fls disk.img | awk -v n="$1" -F'\t' '$2 == n && $1 !~ /\*/ { sub(/:$/, "", $1); sub(/.* /, "", $1); print $1 }')
  istat disk.img "$inode" | sed -n '/^Sectors:/{n;p}' | awk '{ print $1 }'
}
z=$(first_sector z.bin)
a=$(first_sector a.txt)
hole=$((z - 100))
[[ -n $z && -n $a ]] && ((hole > a + 10)) || fail "fixture: a.txt at $a, z.bin at $z"

# The order of the first pass shows in the order the practice disk reports
# its bad sectors: the root directory's second sector, z.bin, the free gap.
bad_order() { grep -o 'sector [0-9]* is bad' err.txt | awk '{ print $2 }' | head -n 3 | tr '\n' ' '; }
TRAX_DRIVE_A_BAD=$hole,$z,20 run_traximg rescue A: fs.img
expect_status "rescue in fs order" 100
[[ $(bad_order) == "20 $z $hole " ]] || fail "fs order: bad sectors met as $(bad_order), expected 20 $z $hole"
TRAX_DRIVE_A_BAD=$hole,$z,20 run_traximg rescue --order linear A: linear.img
expect_status "rescue in linear order" 100
[[ $(bad_order) == "20 $hole $z " ]] || fail "linear order: bad sectors met as $(bad_order)"
cmp -s fs.img linear.img || fail "the orders give different images"
blocks() { grep -v '^#' "$1" | tail -n +2; }  # the status line may differ
[[ $(blocks fs.img.map) == "$(blocks linear.img.map)" ]] || fail "the orders give different maps"

# The damaged files after the sector map, in the words of traximg damage.
TRAX_DRIVE_A_BAD=$hole,$z,20 run_traximg rescue A: report.img
grep -qx 'Im Dateisystem: 3 Sektoren unlesbar, 1 Datei betroffen, 512 Bytes verloren.' out.txt ||
  fail "rescue report: $(tail -n 5 out.txt)"
grep -qx '   /z.bin: 512 von 20000 Bytes verloren (Bytes 0-511)' out.txt || fail "rescue report: $(tail -n 4 out.txt)"
# The root's entries all stand in its first sector, before the end mark.
grep -qx '   Verzeichnis /: 1 Sektor unlesbar' out.txt || fail "rescue report: $(tail -n 3 out.txt)"
[[ $(grep -n 'Im Dateisystem' out.txt | cut -d: -f1) -gt $(grep -n '^Legende' out.txt | cut -d: -f1) ]] ||
  fail "the damaged files are not after the sector map"
run_traximg damage report.img
grep -qxF "$(grep '^   /z.bin' out.txt)" out.txt || fail "damage and rescue word the file differently"

# A resume takes --order from its own command line: linear here, then the
# default again.
TRAX_DRIVE_A_BAD=$hole,$z,20 run_traximg rescue --order linear A: report.img
[[ $(bad_order) == "20 $hole $z " ]] || fail "linear resume: $(bad_order)"
TRAX_DRIVE_A_BAD=$hole,$z,20 run_traximg rescue A: report.img
[[ $(bad_order) == "20 $z $hole " ]] || fail "fs resume: $(bad_order)"
run_traximg rescue A: report.img
expect_status "the last resume" 0
cmp -s disk.img report.img || fail "the resumed image is not the disk"
! grep -q 'Im Dateisystem' out.txt || fail "a complete rescue lists damaged files"

# Twenty files listed, then how many more.
mformat -C -f 1440 -i many.img ::
for n in $(seq 1 25); do printf 'Datei %s\n' "$n" >"f$n.txt"; done
mcopy -i many.img f*.txt ::
# Each file has one sector; they follow the root directory in order of copying.
TRAX_DRIVE_A=$scratch/many.img TRAX_DRIVE_A_BAD=33-57 run_traximg rescue A: many-out.img
expect_status "rescue of 25 damaged files" 100
[[ $(grep -c '^   /f[0-9]*\.txt: ' out.txt) == 20 ]] || fail "not 20 files listed: $(grep -c '^   /f' out.txt)"
grep -qx '   und 5 weitere Dateien' out.txt || fail "no count of the rest: $(tail -n 3 out.txt)"

# A disk whose boot sector describes no file system (read with --size): no
# list, and the linear order.
cp disk.img plain.img
dd if=/dev/zero of=plain.img bs=512 count=1 conv=notrunc status=none
TRAX_DRIVE_A=$scratch/plain.img TRAX_DRIVE_A_BAD=$hole,$z,20 run_traximg rescue --size 1440 A: plain-out.img
expect_status "rescue with --size" 100
[[ $(bad_order) == "20 $hole $z " ]] || fail "no file system, yet the order is $(bad_order)"
! grep -q 'Im Dateisystem' out.txt || fail "a disk without a file system lists files: $(tail -n 3 out.txt)"

run_traximg rescue --order random A: never.img
expect_status "an unknown order" 220
grep -qF 'rescue: --order random ist weder fs noch linear' err.txt || fail "unknown order: $(head -n 1 err.txt)"
expect_absent "an unknown order" never.img

finish
