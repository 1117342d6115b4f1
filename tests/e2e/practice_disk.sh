#!/usr/bin/env bash
# A practice disk: TRAX_DRIVE_A_BAD makes sectors of an emulated disk fail
# as bad ones do, so a rescue, its resume and a verify can be tried as the
# README tells, and a malformed list is refused with the variable named.
source "$(dirname "$0")/copy_lib.bash"
command -v ddrescuelog >/dev/null || { echo "missing ddrescuelog (.ci/packages.d/rescue)" >&2; exit 1; }

"$TRAXIMG" create disk.img 1440 >/dev/null
head -c $((2847 * 512)) /dev/urandom | dd of=disk.img bs=512 seek=33 conv=notrunc status=none
export TRAX_DRIVE_A=$scratch/disk.img

# The sectors of OUT that differ from the disk, one number a line.
differing_sectors() {  # OUT
  cmp -l disk.img "$1" | awk '{ print int(($1 - 1) / 512) }' | uniq || true
}

# Bad for good: 100, 2000 and 2001; 500 fails its first two reads (the
# first pass's one and the sector pass's first attempt), then reads.
TRAX_DRIVE_A_BAD=100,2000-2001,500:2 run_traximg rescue A: out.img
expect_status "rescue of the practice disk" 100
grep -qx '2880 Sektoren: 2877 gelesen (51 einzeln), 3 unlesbar, 0 nicht versucht; 1473024 von 1474560 Bytes im Abzug.' out.txt ||
  fail "practice rescue: summary: $(tail -n 1 out.txt)"
[[ $(differing_sectors out.img | tr '\n' ' ') == '100 2000 2001 ' ]] ||
  fail "practice rescue: sectors other than the bad ones differ: $(differing_sectors out.img | head)"
# Sector 100 is cylinder 2, head 1, sector 11.
[[ $(dd if=out.img bs=512 skip=100 count=1 status=none | head -c 31) == 'UNREAD SECTOR C002 H1 S11 =====' ]] ||
  fail "practice rescue: no marker in sector 100"
[[ $(ddrescuelog -b512 -l- out.img.map | tr '\n' ' ') == '100 2000 2001 ' ]] ||
  fail "practice rescue: the map's bad sectors: $(ddrescuelog -b512 -l- out.img.map | tr '\n' ' ')"
grep -qxF "traximg: A: $scratch/disk.img: sector 100 is bad (TRAX_DRIVE_A_BAD): Input/output error (from TRAX_DRIVE_A)" err.txt ||
  fail "practice rescue: the bad sector is not named: $(head -n 3 err.txt)"

# The resume reads only what is missing: a disk that has got better in
# part, then one without bad sectors.
TRAX_DRIVE_A_BAD=2001 run_traximg rescue A: out.img
expect_status "resume on the practice disk" 100
grep -q '; 3 Sektoren zu lesen$' out.txt || fail "resume: $(grep 'zu lesen' out.txt)"
[[ $(differing_sectors out.img) == 2001 ]] || fail "resume: differing sectors $(differing_sectors out.img | tr '\n' ' ')"
run_traximg rescue A: out.img
expect_status "last resume" 0
cmp -s disk.img out.img || fail "last resume: the image differs from the disk"

# verify on the practice disk: the bad sector unreadable, the rest equal.
TRAX_DRIVE_A_BAD=2879 run_traximg verify out.img A:
expect_status "verify of a practice disk" 100
grep -qx '2880 Sektoren: 2879 gleich, 0 verschieden, 1 unlesbar.' out.txt || fail "verify: $(tail -n 1 out.txt)"

# trax gives up at the bad sector: the partial file is kept, and standard
# error says so, with its size, and what reads around bad sectors. Sector
# 100 is on track side 5: sides 0 to 4 are in the file.
TRAX_DRIVE_A_BAD=100 run_trax A: partial.img
expect_status "trax A: on the practice disk" 100
expect_size "trax A: on the practice disk" partial.img $((5 * 18 * 512))
grep -qxF "Die unvollständige Datei $scratch/partial.img bleibt erhalten (46080 Bytes); traximg rescue A: NEU.img liest um fehlerhafte Sektoren herum."$'\r' err.txt ||
  fail "trax A: on the practice disk: standard error: $(cat err.txt)"
grep -q $'Fehler beim Lesen vom Laufwerk A:\r$' out.txt || fail "trax A: its report: $(tail -n 4 out.txt)"

# A malformed list is no drive at all: nothing is made, the variable named.
for list in 12x 5, 9-3 3:0; do
  TRAX_DRIVE_A_BAD=$list run_traximg rescue A: never.img
  expect_status "malformed list '$list'" 15
  grep -qF "TRAX_DRIVE_A_BAD is malformed: \"" err.txt || fail "malformed list '$list': $(cat err.txt)"
  expect_absent "malformed list '$list'" never.img
  expect_absent "malformed list '$list'" never.img.map
done

finish
