#!/usr/bin/env bash
# The image-to-disk copy through build/trax with emulated disks: the whole
# transcript, what the disk holds, and every way the copy can fail.
source "$(dirname "$0")/copy_lib.bash"

# A complete copy onto a blank 1.44 MB disk, drive letter given in lower case.
make_disk Test.img 1440
blank_disk target.img 1474560
TRAX_DRIVE_A=target.img run_trax Test.img a:
expect_status "1.44 MB copy" 0
image_to_disk_transcript "$here/Test.img" A: 80 18 2 160 >expected.txt
expect_transcript "1.44 MB copy" expected.txt
expect_errors "1.44 MB copy" ""
expect_same_file "1.44 MB copy" Test.img target.img

# Drive B: named as b, b: or B: writes drive B; a name that merely begins
# with a drive letter is no drive: usage and status 220, both disks and the
# file of that name untouched.
make_disk small.img 720
for destination in b b: B:; do
  blank_disk target-b.img 737280
  TRAX_DRIVE_A=/nonexistent TRAX_DRIVE_B=target-b.img run_trax small.img "$destination"
  expect_status "destination $destination" 0
  image_to_disk_transcript "$here/small.img" "${destination^^}" 80 9 2 160 >expected.txt
  expect_transcript "destination $destination" expected.txt
  expect_same_file "destination $destination" small.img target-b.img
done
blank_disk target-a.img 737280
blank_disk target-b.img 737280
cp target-b.img before.img
cp small.img backup.img
for destination in backup.img a.img C: X.IMG 1: "" /dev/sdz AB; do
  TRAX_DRIVE_A=target-a.img TRAX_DRIVE_B=target-b.img run_trax small.img "$destination"
  expect_status "destination '$destination'" 220
  grep -q '^Gebrauch:' out.txt || fail "destination '$destination': no usage"
  grep -qF "Das Ziel $destination ist kein Laufwerk (A: oder B:)" err.txt ||
    fail "destination '$destination': standard error: $(cat err.txt)"
  expect_same_file "destination '$destination'" before.img target-a.img
  expect_same_file "destination '$destination'" before.img target-b.img
done
expect_same_file "destination backup.img" small.img backup.img
expect_absent "destination a.img" a.img

# A missing image: the catalogue's code 2, before any prompt.
TRAX_DRIVE_A=target.img run_trax no-such.img A:
expect_status "missing image" 2
fatal_report "Datei $here/no-such.img nicht gefunden" >expected.txt
expect_transcript "missing image" expected.txt

# A missing folder on the way is a missing path, also before "..".
TRAX_DRIVE_A=target.img run_trax missing/../Test.img A:
expect_status "missing folder before .." 3
fatal_report "Pfad $here/Test.img nicht gefunden" >expected.txt
expect_transcript "missing folder before .." expected.txt
# And so for traximg's commands, which make nothing then.
for command in "info missing/../Test.img" "verify missing/../Test.img A:" \
  "rescue A: missing/../new.img" "convert Test.img missing/../new.img"; do
  TRAX_DRIVE_A=$scratch/Test.img run_traximg $command
  expect_status "traximg $command" 3
  grep -q "^Pfad $here/.* nicht gefunden\$" err.txt || fail "traximg $command: $(cat err.txt)"
  expect_absent "traximg $command" new.img
done

# A file that is no image: code -1, status 255.
head -c 20000 /dev/zero >zeros.img
TRAX_DRIVE_A=target.img run_trax zeros.img A:
expect_status "not an image" 255
fatal_report "Ungültiger Diskettenabzug $here/zeros.img" >expected.txt
expect_transcript "not an image" expected.txt

# A write-protected disk: the first write fails, the disk stays as it was.
blank_disk locked.img 1474560
chmod a-w locked.img
TRAX_DRIVE_A=locked.img run_trax Test.img A:
expect_status "write-protected disk" 100
{
  header "$here/Test.img" A: A:
  geometry 80 18 2
  printf '\r\n'
  printf ' Seite:  0  , Spur:   0 '
  progress 1
  drive_failure "Fehler beim Schreiben auf Laufwerk " A:
} >expected.txt
expect_transcript "write-protected disk" expected.txt
expect_errors "write-protected disk" \
  "trax: A: locked.img: the file has no write permission: a write-protected disk (from TRAX_DRIVE_A)"
cmp -s locked.img <(head -c 1474560 /dev/zero) || fail "write-protected disk: disk changed"

# An empty drive: the write of side 0 fails.
TRAX_DRIVE_A=$scratch/no-disk.img run_trax Test.img A:
expect_status "empty drive" 100
{
  header "$here/Test.img" A: A:
  geometry 80 18 2
  printf '\r\n'
  printf ' Seite:  0  , Spur:   0 '
  progress 1
  drive_failure "Fehler beim Schreiben auf Laufwerk " A:
} >expected.txt
expect_transcript "empty drive" expected.txt

# An image of 82 cylinders onto a disk of 80: side 160 cannot be written;
# the 160 sides before it were written and verified.
cp Test.img long.img
poke16 long.img 19 $((164 * 18))
head -c $((4 * 9216)) /dev/urandom >>long.img
blank_disk target.img 1474560
TRAX_DRIVE_A=target.img run_trax long.img A:
expect_status "disk smaller than the image" 100
{
  header "$here/long.img" A: A:
  geometry 82 18 2
  printf '\r\n'
  printf ' Seite:  0  , Spur:   0 '
  progress 161
  drive_failure "Fehler beim Schreiben auf Laufwerk " A:
} >expected.txt
expect_transcript "disk smaller than the image" expected.txt
expect_errors "disk smaller than the image" "\
trax: A: target.img: the emulated disk has 1474560 bytes, the image 1511424 (from TRAX_DRIVE_A)
trax: A: target.img: sectors 1 to 18 of cylinder 80, head 0 are not on a disk of 1474560 bytes \
(80 cylinders, 2 heads, 18 sectors per track) (from TRAX_DRIVE_A)"
cmp -s -n 1474560 long.img target.img || fail "disk smaller than the image: sides 0 to 159 differ"

# A 720 KB image onto an emulated 1.44 MB disk: standard error says so, and
# the copy goes on as onto a real disk of that size (each track side's 9
# sectors written at the start of the disk's 18-sector track).
blank_disk big.img 1474560
TRAX_DRIVE_A=big.img run_trax small.img A:
expect_status "disk larger than the image" 0
image_to_disk_transcript "$here/small.img" A: 80 9 2 160 >expected.txt
expect_transcript "disk larger than the image" expected.txt
expect_errors "disk larger than the image" \
  "trax: A: big.img: the emulated disk has 1474560 bytes, the image 737280 (from TRAX_DRIVE_A)"
cmp -s -n 4608 small.img big.img || fail "disk larger than the image: side 0 differs"

# An image file shorter than its disk: side 160 cannot be taken from the
# file (no code of its own: 60000, status 96); the sides before it are on
# the disk.
cp Test.img cut.img
poke16 cut.img 19 $((164 * 18))
blank_disk target.img 1474560
TRAX_DRIVE_A=target.img run_trax cut.img A:
expect_status "image shorter than its disk" 96
{
  header "$here/cut.img" A: A:
  geometry 82 18 2
  printf '\r\n'
  printf ' Seite:  0  , Spur:   0 '
  progress 161
  fatal_report "Unbekannter Fehler"
} >expected.txt
expect_transcript "image shorter than its disk" expected.txt
cmp -s cut.img target.img || fail "image shorter than its disk: sides 0 to 159 differ"

# More track sides than the container's table holds (85 cylinders): refused
# before the prompt, nothing is written.
cp Test.img huge.img
poke16 huge.img 19 $((170 * 18))
head -c $((10 * 9216)) /dev/zero >>huge.img
blank_disk target.img 1474560
TRAX_DRIVE_A=target.img run_trax huge.img A:
expect_status "170 track sides" 255
fatal_report "Ungültiger Diskettenabzug $here/huge.img" >expected.txt
expect_transcript "170 track sides" expected.txt
cmp -s target.img <(head -c 1474560 /dev/zero) || fail "170 track sides: disk changed"

# Single-sided images (160 KB: 40 x 1 x 8, 180 KB: 40 x 1 x 9): sides
# printed 1, tracks = track sides, side i at cylinder i of head 0.
for size in 160 180; do
  spt=$((size / 20))
  make_disk "one-side$size.img" "$size" -g "1/$spt"
  blank_disk target.img $((size * 1024))
  TRAX_DRIVE_A=target.img run_trax "one-side$size.img" A:
  expect_status "one side $size" 0
  image_to_disk_transcript "$here/one-side$size.img" A: 40 "$spt" 1 40 >expected.txt
  expect_transcript "one side $size" expected.txt
  expect_same_file "one side $size" "one-side$size.img" target.img
done

# The image behind a header of 300 bytes is written without the header.
{ head -c 300 /dev/urandom; cat small.img; } >headed.img
blank_disk target720.img 737280
TRAX_DRIVE_A=target720.img run_trax headed.img A:
expect_status "image behind a header" 0
expect_same_file "image behind a header" small.img target720.img

finish
