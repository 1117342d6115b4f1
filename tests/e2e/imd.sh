#!/usr/bin/env bash
# IMD images against an independent implementation, for every standard
# size: IMDs that dsktrans writes from a raw image are read by trax and
# traximg as that raw image (info's checksums, convert, the copy onto a
# disk, verify); IMDs that traximg writes are read back by dsktrans as the
# raw image, the same image always giving the same file. A damaged IMD is
# refused with the invalid-image report, 2.88 MB is not written.
source "$(dirname "$0")/copy_lib.bash"

command -v dsktrans >/dev/null || { echo "dsktrans (libdsk-utils) is needed" >&2; exit 1; }

sha1_of_json() {  # IMAGE -> the content SHA-1 info gives
  "$TRAXIMG" info --json "$1" | jq -r .disk.sha1
}

# Every sector count the formats have (8, 9, 10, 15, 17, 18, 20, 21, 36),
# one and two heads, and cylinders beyond 80.
for spec in 160:1/8 180:1/9 320:2/8 360:2/9 720:2/9 800:2/10 1200:2/15 1360:2/17 1440:2/18 \
  1476:2/18 1600:2/20 1680:2/21 2880:2/36; do
  size=${spec%%:*}
  rm -f raw.img disk.imd back.img blank.img
  make_disk raw.img "$size" -g "${spec#*:}" -F 12
  dsktrans -itype raw -otype imd raw.img disk.imd >/dev/null 2>&1 || fail "$size: dsktrans wrote no IMD"
  json=$("$TRAXIMG" info --json disk.imd)
  [[ $(jq -r .format <<<"$json") == imd ]] || fail "$size: not recognised as IMD"
  [[ $(jq -r .disk.sha1 <<<"$json") == "$(sha1sum <raw.img | cut -d' ' -f1)" ]] ||
    fail "$size: info's checksum of the IMD is not the raw image's"
  [[ $(jq -r .disk.sha1 <<<"$json") == "$(sha1_of_json raw.img)" ]] ||
    fail "$size: info gives the IMD and the raw image different checksums"
  [[ $(jq '.imd.sectors | .normal + .compressed + .unavailable + .missing' <<<"$json") == \
    "$(jq .geometry.total_sectors <<<"$json")" ]] || fail "$size: the sector counts do not add up"
  run_traximg convert disk.imd back.img
  expect_status "$size: convert IMD to raw" 0
  expect_same_file "$size: convert IMD to raw" raw.img back.img

  rm -f ours.imd again.imd dsk.img back.img
  run_traximg convert raw.img ours.imd
  if ((size == 2880)); then
    expect_status "2880: IMD cannot describe 1 Mbps" 220
    [[ ! -e ours.imd ]] || fail "2880: an IMD was made"
    continue
  fi
  expect_status "$size: convert raw to IMD" 0
  dsktrans -itype imd -otype raw ours.imd dsk.img >/dev/null 2>&1 || fail "$size: dsktrans read no IMD"
  expect_same_file "$size: dsktrans reads traximg's IMD" raw.img dsk.img
  run_traximg convert raw.img again.imd
  expect_same_file "$size: the same image, the same IMD" ours.imd again.imd
  run_traximg convert ours.imd back.img
  expect_same_file "$size: raw, IMD, raw" raw.img back.img
  [[ $(sha1_of_json ours.imd) == "$(sha1_of_json raw.img)" ]] ||
    fail "$size: info gives traximg's IMD another checksum"
done

# The copy onto a disk and verify, for a high- and a double-density size,
# of an IMD written by dsktrans and of one written by traximg.
for case in 1440:dsktrans 720:dsktrans 1440:traximg 720:traximg; do
  size=${case%%:*}
  rm -f raw.img disk.imd blank.img
  make_disk raw.img "$size"
  if [[ ${case#*:} == dsktrans ]]; then
    dsktrans -itype raw -otype imd raw.img disk.imd >/dev/null 2>&1
  else
    "$TRAXIMG" convert raw.img disk.imd >/dev/null
  fi
  blank_disk blank.img $((size * 1024))
  TRAX_DRIVE_A=blank.img run_trax disk.imd A:
  expect_status "$case: trax IMD A:" 0
  expect_same_file "$case: trax IMD A:" raw.img blank.img
  [[ ! -s err.txt ]] || fail "$size: a whole IMD gave notes on standard error: $(cat err.txt)"
  TRAX_DRIVE_A=blank.img run_traximg verify disk.imd A:
  expect_status "$size: verify of the IMD against its disk" 0
done

# A rescue of a practice disk with bad sectors, converted with the map it
# left beside the image: exactly those sectors unavailable, and every
# reader takes them as unread.
"$TRAXIMG" create practice.img 1440 >/dev/null
head -c $((2847 * 512)) /dev/urandom | dd of=practice.img bs=512 seek=33 conv=notrunc status=none
export TRAX_DRIVE_A=$scratch/practice.img
TRAX_DRIVE_A_BAD=100,2000-2001 run_traximg rescue A: rescued.img
expect_status "rescue of the practice disk" 100
rm -f rescued.imd
run_traximg convert rescued.img rescued.imd
expect_status "convert of the rescue with its map" 0
json=$("$TRAXIMG" info --json rescued.imd)
[[ $(jq -c '[.imd.unread_sectors, .imd.sectors.unavailable]' <<<"$json") == '[[100,2000,2001],3]' ]] ||
  fail "rescue as IMD: unavailable sectors $(jq -c .imd <<<"$json")"
[[ $(jq -r .disk.sha1 <<<"$json") == "$(sha1sum <rescued.img | cut -d' ' -f1)" ]] ||
  fail "rescue as IMD: the content is not the rescued image's (markers in place)"
run_traximg convert rescued.img again.imd
expect_same_file "rescue as IMD, twice" rescued.imd again.imd
run_traximg damage --json rescued.imd
expect_status "damage of the IMD" 100
[[ $(jq -c '[.unread[].sector]' out.txt) == '[100,2000,2001]' ]] || fail "damage of the IMD: $(cat out.txt)"
TRAX_DRIVE_A_BAD= run_traximg verify rescued.imd A:
expect_status "verify of the IMD against the disk" 100
grep -q '2877 gleich, 0 verschieden, 0 unlesbar, 3 unbekannt' out.txt || fail "verify: $(tail -n 1 out.txt)"
blank_disk blank.img 1474560
TRAX_DRIVE_A=$scratch/blank.img run_trax rescued.imd A:
expect_status "trax of the rescued IMD" 0
expect_same_file "trax of the rescued IMD writes the markers" rescued.img blank.img
grep -q '^3 Sektoren des Abzugs wurden nie gelesen' err.txt || fail "trax: no note of the unread sectors: $(cat err.txt)"
grep -q '^  Spur 2, Seite 1: Sektor 11' err.txt || fail "trax: sector 100 not named: $(cat err.txt)"
unset TRAX_DRIVE_A

# Converted in place it would lose its unread sectors: refused, unchanged.
cp disk.imd kept.imd
run_traximg convert disk.imd
expect_status "convert of an IMD in place" 220
expect_same_file "convert of an IMD in place" kept.imd disk.imd

# Cut inside a track: the invalid-image report names the file.
rm -f raw.img disk.imd
make_disk raw.img 720
dsktrans -itype raw -otype imd raw.img disk.imd >/dev/null 2>&1
head -c 3000 disk.imd >cut.imd
run_traximg info cut.imd
expect_status "IMD cut inside a track" 255
grep -qx "Ungültiger Diskettenabzug $here/cut.imd: ein IMD, nach 3000 Bytes abgeschnitten." err.txt ||
  fail "IMD cut inside a track: no invalid-image report: $(cat err.txt)"
run_traximg info --json cut.imd
[[ $(jq -r .error.reason out.txt) == truncated ]] || fail "IMD cut inside a track: reason $(cat out.txt)"
TRAX_DRIVE_A=blank.img run_trax cut.imd A:
expect_status "trax of an IMD cut inside a track" 255

finish
