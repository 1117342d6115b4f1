#!/usr/bin/env bash
# traximg rescue and verify against emulated disks (regular files, which
# never fail): a rescue equals the disk, its map is read by ddrescuelog,
# maps made by ddrescuelog resume, a short image is completed, existing
# files are refused, and verify tells equal from different.
source "$(dirname "$0")/copy_lib.bash"
command -v ddrescuelog >/dev/null || { echo "missing ddrescuelog (.ci/packages.d/rescue)" >&2; exit 1; }

# A formatted 1.44 MB disk whose data area is random, so every sector differs.
"$TRAXIMG" create disk.img 1440 >/dev/null
head -c $((2847 * 512)) /dev/urandom | dd of=disk.img bs=512 seek=33 conv=notrunc status=none
export TRAX_DRIVE_A=$scratch/disk.img

# A whole rescue: the disk, a finished map that both readers agree on.
run_traximg rescue A: out.img
expect_status "rescue" 0
cmp -s disk.img out.img || fail "rescue: the image differs from the disk"
grep -q $'\r' out.txt && fail "rescue: a progress line in place although the output is a file"
grep -q '^Spurseite 160 von 160: 2880 Sektoren gelesen, 0 fehlerhaft, 0 wiederholt, ' out.txt ||
  fail "rescue: no plain progress line for the last track side: $(tail -n 3 out.txt)"
grep -qx '2880 Sektoren: 2880 gelesen (0 einzeln), 0 unlesbar, 0 nicht versucht; 1474560 von 1474560 Bytes im Abzug.' out.txt ||
  fail "rescue: summary: $(tail -n 1 out.txt)"
ddrescuelog -D out.img.map || fail "ddrescuelog: the map of a whole rescue is not finished"
[[ $(ddrescuelog -b512 -l+ out.img.map | wc -l) == 2880 ]] ||
  fail "ddrescuelog: not every sector rescued: $(ddrescuelog -t out.img.map)"
[[ -z $(ddrescuelog -b512 -l?-/\* out.img.map) ]] || fail "ddrescuelog: sectors not rescued"
[[ ! -e out.img.map.new ]] || fail "rescue: the new map was left beside the map"

# The same command again: nothing to read, the image unchanged.
cp out.img before.img
run_traximg rescue A: out.img
expect_status "rescue once more" 0
cmp -s before.img out.img || fail "rescue once more: the image changed"

# Maps made by ddrescuelog: untried and bad sectors are read again, into
# an image whose other sectors are left as they are.
for kinds in '?+' '-+'; do
  cp disk.img part.img
  for s in 5 100 2879; do
    printf 'XXXXXXXX' | dd of=part.img bs=1 seek=$((s * 512)) conv=notrunc status=none
  done
  printf '5\n100\n2879\n' | ddrescuelog -q -b512 -s 1474560 -c"$kinds" part.map
  run_traximg rescue A: part.img --map part.map
  expect_status "resume of a map with $kinds" 0
  cmp -s disk.img part.img || fail "resume of a map with $kinds: the image differs from the disk"
  ddrescuelog -D part.map || fail "resume of a map with $kinds: the map is not finished"
  rm -f part.img part.map
done

# A rescue stopped early: the image cut short, the map claiming what it holds.
head -c 100000 disk.img >short.img
printf '%s\n' $(seq 195 2879) | ddrescuelog -q -b512 -s 1474560 -c?+ short.img.map
run_traximg rescue A: short.img
expect_status "resume of a short image" 0
cmp -s disk.img short.img || fail "resume of a short image: not completed to the disk"

# Existing files alone are refused, and nothing is touched.
cp disk.img alone.img
run_traximg rescue A: alone.img
expect_status "an image without its map" 249
grep -qxF "Die Datei $scratch/alone.img existiert bereits." err.txt || fail "no 'existiert bereits' in: $(cat err.txt)"
cmp -s disk.img alone.img || fail "the image without its map was changed"
[[ ! -e alone.img.map ]] || fail "a map was made for an image that was refused"
printf 'no map\n' >bad.img.map
cp disk.img bad.img
run_traximg rescue A: bad.img
expect_status "a map that is no map" 255
grep -qF "Ungültiger Diskettenabzug $scratch/bad.img.map" err.txt || fail "bad map: $(cat err.txt)"
[[ $(cat bad.img.map) == 'no map' ]] || fail "the bad map was changed"

# ddrescuelog agrees with traximg's reader on every case of its table:
# it reads those traximg reads and refuses those traximg refuses.
for map in "$TRAX_SOURCE_DIR"/tests/image/mapfiles/read/*.map; do
  ddrescuelog -t "$map" >/dev/null 2>&1 || fail "ddrescuelog refuses $(basename "$map"), which traximg reads"
done
for map in "$TRAX_SOURCE_DIR"/tests/image/mapfiles/refused/*.map; do
  set +e
  ddrescuelog -t "$map" >/dev/null 2>&1
  ddrescuelog_status=$?
  set -e
  [[ $ddrescuelog_status == 2 ]] || fail "ddrescuelog reads $(basename "$map"), which traximg refuses"
done

# A name with a line end, quotes and a blank: the map's command line is
# read back by the shell word for word, and the same command resumes
# from that map.
odd=$'line\nend \'q\' $x.img'
run_traximg rescue A: "$odd"
expect_status "rescue into an odd name" 0
ddrescuelog -D "$odd.map" || fail "ddrescuelog: the map of the odd name is not finished"
command_line=$(sed -n 's/^# Command line: //p' "$odd.map")
eval "set -- $command_line"
[[ $# == 4 && $1 == traximg && $2 == rescue && $3 == A: && $4 == "$odd" ]] ||
  fail "the map's command line is not read back as it was given: $command_line"
run_traximg rescue A: "$odd"
expect_status "resume of the odd name" 0
cmp -s disk.img "$odd" || fail "the odd name's image differs from the disk"

# Names as the kernel resolves them: after a link, ".." is the parent of
# the link's target.
mkdir -p real/sub
ln -s real/sub link
run_traximg rescue A: link/../through.img
expect_status "rescue through a link" 0
[[ -f real/through.img && -f real/through.img.map ]] || fail "rescue did not open the name as given"
[[ ! -e through.img ]] || fail "rescue made the lexical name"

# Another program holding the drive, or the image: refused at once, nothing touched.
exec 8<disk.img
flock -x 8
run_traximg rescue A: held.img
expect_status "a drive held by another program" 152
grep -qx 'Laufwerk A: nicht bereit' err.txt || fail "held drive: $(cat err.txt)"
grep -q "in use by another program" err.txt || fail "held drive: no reason: $(cat err.txt)"
[[ ! -e held.img ]] || fail "a held drive made an image"
exec 8<&-
cp out.img.map before.map
exec 8<out.img
flock -x 8
started=$SECONDS
run_traximg rescue A: out.img
expect_status "an image held by another program" 5
((SECONDS - started < 3)) || fail "the held image was waited for"
grep -q "ist in Gebrauch" err.txt || fail "held image: $(cat err.txt)"
cmp -s before.map out.img.map || fail "the held image's map changed"
exec 8<&-

# verify: equal, then one changed byte on the disk; neither file is written.
sum_before=$(sha256sum disk.img out.img)
run_traximg verify out.img A:
expect_status "verify of an equal disk" 0
grep -qx '2880 Sektoren: 2880 gleich, 0 verschieden, 0 unlesbar.' out.txt || fail "verify: $(tail -n 1 out.txt)"
[[ $(sha256sum disk.img out.img) == "$sum_before" ]] || fail "verify changed the disk or the image"
# Cylinder 40, head 1, sector 3.
printf '\x01' | dd of=disk.img bs=1 seek=$((((40 * 2 + 1) * 18 + 2) * 512 + 9)) conv=notrunc status=none
run_traximg verify out.img A:
expect_status "verify of a changed disk" 1
grep -q "^K1 S03 $(printf '=%.0s' $(seq 40))#$(printf '=%.0s' $(seq 39))\$" out.txt ||
  fail "verify: the changed sector is not shown: $(grep '^K1 S03' out.txt)"
grep -qx '2880 Sektoren: 2879 gleich, 1 verschieden, 0 unlesbar.' out.txt || fail "verify: $(tail -n 1 out.txt)"

finish
