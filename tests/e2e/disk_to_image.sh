#!/usr/bin/env bash
# The disk-to-image copy through build/trax with emulated disks: the whole
# transcript, what the image holds, and every way the copy can fail.
source "$(dirname "$0")/copy_lib.bash"

# A complete copy of a 1.44 MB disk, lower-case drive letter shown as A:.
make_disk disk.img 1440
TRAX_DRIVE_A=disk.img run_trax a: TEST.IMG
expect_status "1.44 MB copy" 0
disk_to_image_transcript A: "$here/TEST.IMG" 80 18 2 160 >expected.txt
expect_transcript "1.44 MB copy" expected.txt
expect_errors "1.44 MB copy" ""
expect_same_file "1.44 MB copy" disk.img TEST.IMG

# Drive B reads every sector, the boot sector included, from its own disk;
# a name in a sub-folder with "." and ".." is shown as its full path.
make_disk disk720.img 720
mkdir sub
TRAX_DRIVE_A=/nonexistent TRAX_DRIVE_B=disk720.img run_trax B: ./sub/../sub/Copy720.img
expect_status "720 KB copy from B:" 0
disk_to_image_transcript B: "$here/sub/Copy720.img" 80 9 2 160 >expected.txt
expect_transcript "720 KB copy from B:" expected.txt
expect_same_file "720 KB copy from B:" disk720.img sub/Copy720.img

# Single-sided disks (160 KB: 40 x 1 x 8, 180 KB: 40 x 1 x 9): side i is
# read from cylinder i, head 0, and the progress line says so.
for size in 160 180; do
  spt=$((size / 20))
  make_disk "single$size.img" "$size" -g "1/$spt"
  TRAX_DRIVE_A="single$size.img" run_trax A: "copy$size.img"
  expect_status "$size KB single-sided copy" 0
  disk_to_image_transcript A: "$here/copy$size.img" 40 "$spt" 1 40 >expected.txt
  expect_transcript "$size KB single-sided copy" expected.txt
  expect_same_file "$size KB single-sided copy" "single$size.img" "copy$size.img"
done

# Total sectors not a multiple of the sectors per track: the remainder is
# not copied (2881 sectors at 18 per track are 160 track sides).
cp disk.img odd.img
poke16 odd.img 19 2881
TRAX_DRIVE_A=odd.img run_trax A: odd-copy.img
expect_status "2881 sectors" 0
expect_size "2881 sectors" odd-copy.img 1474560
expect_same_file "2881 sectors" odd.img odd-copy.img

# An odd number of track sides on two heads: the tracks shown leave the odd
# side out, every side is copied (the last from head 0).
cp disk.img short.img
poke16 short.img 19 $((159 * 18))
TRAX_DRIVE_A=short.img run_trax A: short-copy.img
expect_status "159 track sides" 0
disk_to_image_transcript A: "$here/short-copy.img" 79 18 2 159 >expected.txt
expect_transcript "159 track sides" expected.txt
expect_size "159 track sides" short-copy.img $((159 * 9216))
cmp -s -n $((159 * 9216)) short.img short-copy.img || fail "159 track sides: bytes differ"

# A boot sector that claims one track side more than the disk has: the read
# of side 160 fails, the image keeps exactly the 160 sides read before it
# and the last progress text names head 0, cylinder 80.
cp disk.img long.img
poke16 long.img 19 $((161 * 18))
TRAX_DRIVE_A=long.img run_trax A: long-copy.img
expect_status "read failure on side 160" 100
{
  header A: "$here/long-copy.img" A:
  geometry 80 18 2
  printf '\r\n\r\n'
  progress 161
  drive_failure "Fehler beim Lesen vom Laufwerk " A:
} >expected.txt
expect_transcript "read failure on side 160" expected.txt
expect_same_file "read failure on side 160" long.img long-copy.img

# The destination exists: nothing is asked, the file is not touched.
echo "kostbar" >exists.img
TRAX_DRIVE_A=disk.img run_trax A: exists.img
expect_status "destination exists" 249
printf 'Die Datei %s existiert bereits.\r\n\r\n\r\n' "$here/exists.img" >expected.txt
expect_transcript "destination exists" expected.txt
[[ $(cat exists.img) == kostbar ]] || fail "destination exists: file changed"

# A directory of that name does not count as existing; creating it fails.
mkdir folder.img
TRAX_DRIVE_A=disk.img run_trax A: folder.img
expect_status "destination is a directory" 5
{
  header A: "$here/folder.img" A:
  geometry 80 18 2
  printf '\r\n\r\n'
  fatal_report "Zugriff auf Datei $here/folder.img verweigert"
} >expected.txt
expect_transcript "destination is a directory" expected.txt

# The destination lies in a folder that does not exist.
TRAX_DRIVE_A=disk.img run_trax A: missing/x.img
expect_status "missing directory" 3
{
  header A: "$here/missing/x.img" A:
  geometry 80 18 2
  printf '\r\n\r\n'
  fatal_report "Pfad $here/missing/x.img nicht gefunden"
} >expected.txt
expect_transcript "missing directory" expected.txt

# The destination's folder cannot be written. Root writes anywhere, so the
# copy then runs as nobody.
mkdir locked
chmod a-w locked
chmod a+rx "$scratch"
as_user=()
if [[ $(id -u) == 0 ]]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
cp disk.img shared.img
chmod a+rw shared.img
set +e
TRAX_DRIVE_A=shared.img "${as_user[@]}" "$TRAX" A: locked/x.img </dev/null >out.txt 2>err.txt
status=$?
set -e
expect_status "folder not writable" 5
{
  header A: "$here/locked/x.img" A:
  geometry 80 18 2
  printf '\r\n\r\n'
  fatal_report "Zugriff auf Datei $here/locked/x.img verweigert"
} >expected.txt
expect_transcript "folder not writable" expected.txt
expect_absent "folder not writable" locked/x.img

# The disk of the image fills up after two track sides: code -9 (status
# 247), "Unbekannter Fehler", and the two whole sides stay in the file.
set +e
(
  ulimit -f 18  # 18 KiB: exactly two track sides of 9216 bytes
  TRAX_DRIVE_A=disk.img "$TRAX" A: full.img </dev/null >out.txt 2>err.txt
)
status=$?
set -e
expect_status "full disk" 247
{
  header A: "$here/full.img" A:
  geometry 80 18 2
  printf '\r\n\r\n'
  progress 3
  fatal_report "Unbekannter Fehler"
} >expected.txt
expect_transcript "full disk" expected.txt
expect_size "full disk" full.img 18432
cmp -s -n 18432 disk.img full.img || fail "full disk: the two sides differ"

# An empty drive: the boot sector cannot be read, no file is made.
TRAX_DRIVE_A=$scratch/no-disk.img run_trax A: empty.img
expect_status "empty drive" 100
{
  header A: "$here/empty.img" A:
  drive_failure "Fehler beim Lesen vom Laufwerk " A:
} >expected.txt
expect_transcript "empty drive" expected.txt
# Standard error names the path tried, where it came from and the system's
# words, once for the seven attempts.
expect_errors "empty drive" \
  "trax: A: $scratch/no-disk.img: No such file or directory (from TRAX_DRIVE_A)"
expect_absent "empty drive" empty.img

# A file of no floppy size is an unformatted disk, and is said so.
head -c 1000 /dev/zero >odd-size.img
TRAX_DRIVE_A=odd-size.img run_trax A: unformatted-copy.img
expect_status "unformatted disk" 100
expect_errors "unformatted disk" \
  "trax: A: odd-size.img: 1000 bytes is no floppy disk size: an unformatted disk (from TRAX_DRIVE_A)"

# Drive letters from C on have no disk here: the read fails.
run_trax c: c.img
expect_status "drive C:" 100
{
  header C: "$here/c.img" C:
  drive_failure "Fehler beim Lesen vom Laufwerk " C:
} >expected.txt
expect_transcript "drive C:" expected.txt
expect_errors "drive C:" "trax: C: no such drive (only A: and B: have a device)"
expect_absent "drive C:" c.img

# A letter below A is refused before anything is asked.
run_trax 1: one.img
expect_status "drive 1:" 15
fatal_report "Ungültiges Laufwerk 1:" >expected.txt
expect_transcript "drive 1:" expected.txt
expect_absent "drive 1:" one.img

# Boot sectors outside what the copy can carry: refused after the boot
# sector is read, before the file is made, with exit status 100.
bad_boot() {  # WHAT OFFSET VALUE MESSAGE
  cp disk.img bad.img
  poke16 bad.img "$2" "$3"
  rm -f bad-copy.img
  TRAX_DRIVE_A=bad.img run_trax A: bad-copy.img
  expect_status "$1" 100
  {
    header A: "$here/bad-copy.img" A:
    drive_failure "$4" A:
  } >expected.txt
  expect_transcript "$1" expected.txt
  expect_absent "$1" bad-copy.img
}
invalid="Ungültiger Bootsektor auf Laufwerk "
unsupported="Nicht unterstütztes Diskettenformat auf Laufwerk "
bad_boot "sectors per track 0" 24 0 "$invalid"
bad_boot "heads 0" 26 0 "$invalid"
bad_boot "bytes per sector 0" 11 0 "$invalid"
bad_boot "total below sectors per track" 19 17 "$invalid"
bad_boot "bytes per sector 1024" 11 1024 "$unsupported"
bad_boot "bytes per sector 256" 11 256 "$unsupported"
bad_boot "track side of 65 sectors" 24 65 "$unsupported"
bad_boot "sectors per track 256" 24 256 "$unsupported"
bad_boot "257 cylinders" 19 $((513 * 18)) "$unsupported"

finish
