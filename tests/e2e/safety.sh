#!/usr/bin/env bash
# What must never happen to the user's data or the run: a name not found
# that the shell finds, a copy that writes an image over itself, a drive
# that hangs the copy, an abort on a small memory limit.
source "$(dirname "$0")/copy_lib.bash"

# Names are opened as the kernel resolves them: ".." after a symbolic link
# to a directory leads where ls finds the file; the messages show the
# lexical full path.
make_disk disk.img 720
mkdir -p far/sub
cp disk.img far/linked.img
ln -s far/sub tl2
run_traximg info tl2/../linked.img
expect_status "info through a link and .." 0
grep -qF "Diskettenabzug:     $here/linked.img" out.txt ||
  fail "info through a link and ..: $(head -3 out.txt)"
blank_disk target.img 737280
TRAX_DRIVE_A=target.img run_trax tl2/../linked.img A:
expect_status "copy through a link and .." 0
expect_same_file "copy through a link and .." disk.img target.img

# The drive is the image itself, under its own name, a hard link or a
# symbolic link: refused before the prompt, both untouched.
cp disk.img self.img
ln self.img self-hard.img
ln -s self.img self-soft.img
for drive in self.img self-hard.img self-soft.img; do
  TRAX_DRIVE_A=$drive run_trax self.img A:
  expect_status "drive $drive is the image" 5
  grep -qF "Zugriff auf Datei $here/self.img verweigert" out.txt ||
    fail "drive $drive is the image: $(cat out.txt)"
  grep -q "Legen Sie" out.txt && fail "drive $drive is the image: prompt shown"
  grep -qF "Laufwerk A: ist der Diskettenabzug selbst" err.txt ||
    fail "drive $drive is the image: standard error says '$(cat err.txt)'"
  expect_same_file "drive $drive is the image" disk.img self.img
done

# traximg verify and rescue refuse the same drives, and a drive that is
# the rescue's map; nothing is made or changed.
for drive in self.img self-hard.img self-soft.img; do
  TRAX_DRIVE_A=$drive run_traximg verify self.img A:
  expect_status "verify: drive $drive is the image" 5
  grep -qxF "Zugriff auf Datei $here/self.img verweigert" err.txt ||
    fail "verify: drive $drive is the image: $(cat err.txt)"
  TRAX_DRIVE_A=$drive run_traximg rescue A: self.img
  expect_status "rescue: drive $drive is the image" 5
  grep -qF "Laufwerk A: ist der Diskettenabzug selbst" err.txt ||
    fail "rescue: drive $drive is the image: standard error says '$(cat err.txt)'"
  expect_same_file "rescue: drive $drive is the image" disk.img self.img
  expect_absent "rescue: drive $drive is the image" self.img.map
done
TRAX_DRIVE_A=self.img run_traximg rescue A: new.img --map self.img
expect_status "rescue: the drive is the map" 5
expect_absent "rescue: the drive is the map" new.img
expect_same_file "rescue: the drive is the map" disk.img self.img

# A FIFO as the drive is a drive that is not ready, never an open that
# waits for a writer.
mkfifo pipe
set +e
TRAX_DRIVE_A=pipe timeout 20 "$TRAX" A: from-pipe.img </dev/null >out.txt 2>err.txt
status=$?
set -e
expect_status "FIFO as the drive" 100
expect_absent "FIFO as the drive" from-pipe.img
blank_disk target.img 737280
set +e
TRAX_DRIVE_B=pipe timeout 20 "$TRAX" disk.img B: </dev/null >out.txt 2>err.txt
status=$?
set -e
expect_status "FIFO as the drive written" 100

# A small memory limit: the out-of-memory report or, with room enough, the
# program's own end; never an abort (status 134). Below about 2.6 MB the
# system cannot even load the program (127). Not under the sanitizers, whose
# shadow memory no such limit leaves room for.
kbs=$(seq 2600 40 4200)
if [[ ${TRAX_SANITIZED:-OFF} == ON ]]; then
  echo "safety: the memory limit sweep runs in the normal build only (sanitizers)"
  kbs=""
fi
for kb in $kbs; do
  for program in "$TRAX" "$TRAXIMG"; do
    set +e
    (ulimit -v "$kb"; "$program" info disk.img </dev/null >out.txt 2>err.txt)
    status=$?
    set -e
    case $status in
      127 | 0 | 220) ;;
      232) grep -q "Ungenügender Arbeitsspeicher" out.txt ||
        fail "ulimit -v $kb $(basename "$program"): status 232 without the report" ;;
      *) fail "ulimit -v $kb $(basename "$program"): status $status ($(head -c 200 err.txt))" ;;
    esac
  done
done

finish
