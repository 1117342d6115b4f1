#!/usr/bin/env bash
# Compressed images of every header form from the shell: trax writes them
# onto emulated disks byte for byte, traximg shows and converts them, also
# four conversions at once in one directory.
source "$(dirname "$0")/../e2e/copy_lib.bash"

MAKE="${MAKE_COMPRESSED:?}"

expect_output() {  # WHAT EXPECTED_FILE
  cmp -s "$scratch/out.txt" "$2" || {
    fail "$1: output differs"
    diff <(od -c "$2") <(od -c "$scratch/out.txt") | head -20 >&2 || true
  }
}

expect_line() {  # WHAT LINE (without its LF)
  grep -qxF "$2" "$scratch/out.txt" || fail "$1: no line '$2' in: $(cat "$scratch/out.txt")"
}

# traximg's failure reports: on standard error, with LF line ends.
expect_report() {  # WHAT MESSAGE
  printf '\n%s\n\n' "$2" >"$scratch/expected-err.txt"
  cmp -s "$scratch/err.txt" "$scratch/expected-err.txt" ||
    fail "$1: standard error was: $(cat "$scratch/err.txt")"
  [[ ! -s $scratch/out.txt ]] || fail "$1: standard output was: $(cat "$scratch/out.txt")"
}

make_disk disk.img 1440
mkdir -p sub
# Sides 5 and 100 left out: they go to the disk as 0xF6 bytes; revision 23
# has no map entries for sides 164 to 167 (none on this disk).
for revision in 22 23 24; do
  "$MAKE" disk.img 18 $revision "c$revision.cmp" "c$revision.raw" 5 100
  blank_disk target.img 1474560
  TRAX_DRIVE_A=target.img run_trax "c$revision.cmp" A:
  expect_status "revision $revision to disk" 0
  image_to_disk_transcript "$here/c$revision.cmp" A: 80 18 2 160 >expected.txt
  expect_transcript "revision $revision to disk" expected.txt
  expect_same_file "revision $revision to disk" "c$revision.raw" target.img
  cmp -s disk.img target.img && fail "revision $revision: left-out sides were copied"

  run_traximg info "c$revision.cmp"
  expect_status "info revision $revision" 0
  expect_line "info revision $revision" "Format:             komprimiert, Revision $revision$([[ $revision == 22 ]] && echo ' (kurzer Vorspann)')"
  expect_line "info revision $revision" "Gespeichert:        158 von 160 Spurseiten"
  expect_line "info revision $revision" "Nicht gespeichert:  5, 100 (gelesen als 0xF6)"
  expect_line "info revision $revision" "Stammverzeichnis:   224 Einträge, davon 2 belegt"
done

# Converted in place from another directory: the temporary file lies in the
# current one and is gone afterwards; a second convert leaves the raw file.
cp c24.cmp sub/image.cmp
run_traximg convert sub/image.cmp
expect_status "convert" 0
printf '%s: in das Rohformat umgewandelt, 160 Spurseiten zu je 9216 Bytes, 1474560 Bytes.\n' \
  "$here/sub/image.cmp" >expected.txt
expect_output "convert" expected.txt
expect_same_file "convert" c24.raw sub/image.cmp
expect_absent "convert" "~IMG~HD~.TMP"
expect_absent "convert" "sub/~IMG~HD~.TMP"
run_traximg convert sub/image.cmp
expect_status "convert raw" 0
printf '%s: bereits im Rohformat, bleibt unverändert.\n' "$here/sub/image.cmp" >expected.txt
expect_output "convert raw" expected.txt
expect_same_file "convert raw" c24.raw sub/image.cmp
run_traximg info sub/image.cmp
expect_line "info after convert" "Format:             Rohformat"

# A stale temporary file is overwritten and deleted; anything else at the
# temporary name (a symbolic link, a folder) is refused (access denied),
# named as in the way, and left alone.
head -c 5000000 /dev/urandom >"~IMG~HD~.TMP"
cp c23.cmp stale.cmp
run_traximg convert stale.cmp
expect_status "stale temporary file" 0
expect_same_file "stale temporary file" c23.raw stale.cmp
expect_absent "stale temporary file" "~IMG~HD~.TMP"
echo victim >victim.txt
ln -s victim.txt "~IMG~HD~.TMP"
cp c22.cmp linked.cmp
run_traximg convert linked.cmp
expect_status "symbolic link" 5
in_the_way="Die temporäre Datei $here/~IMG~HD~.TMP steht im Weg (fremder Besitzer, keine gewöhnliche Datei, mehrere Namen, der Abzug selbst oder gesperrt); der Abzug bleibt unverändert."
expect_errors_are() {  # WHAT LINES
  [[ "$(cat err.txt; echo .)" == "$2." ]] || fail "$1: standard error was: $(cat err.txt)"
  [[ ! -s out.txt ]] || fail "$1: standard output was: $(cat out.txt)"
}
expect_errors_are "symbolic link" "$in_the_way"$'\n\n'"Zugriff auf Datei $here/~IMG~HD~.TMP verweigert"$'\n\n'
expect_same_file "symbolic link" c22.cmp linked.cmp
[[ $(cat victim.txt) == victim ]] || fail "symbolic link: its target was written"
rm "~IMG~HD~.TMP"
mkdir "~IMG~HD~.TMP"
run_traximg convert linked.cmp
expect_status "a folder at the temporary name" 5
expect_errors_are "a folder at the temporary name" "$in_the_way"$'\n\n'"Zugriff auf Datei $here/~IMG~HD~.TMP verweigert"$'\n\n'
expect_same_file "a folder at the temporary name" c22.cmp linked.cmp
rmdir "~IMG~HD~.TMP"

# A current folder the user may not write in: the temporary file is the one
# that cannot be made, and it is named. (Root writes anywhere: run as
# nobody.)
if [[ $(id -u) == 0 ]] && id nobody >/dev/null 2>&1; then
  chmod 0755 "$here"  # nobody must reach the image
  mkdir -p locked
  cp c22.cmp locked-image.cmp
  chmod 0666 locked-image.cmp
  chmod 0555 locked
  set +e
  (cd locked && setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$TRAXIMG" convert "$here/locked-image.cmp" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt")
  status=$?
  set -e
  expect_status "a read-only current folder" 5
  expect_errors_are "a read-only current folder" \
    "Die temporäre Datei $here/locked/~IMG~HD~.TMP kann im aktuellen Verzeichnis nicht angelegt werden; der Abzug bleibt unverändert."$'\n\n'"Zugriff auf Datei $here/locked/~IMG~HD~.TMP verweigert"$'\n\n'
  expect_same_file "a read-only current folder" c22.cmp locked-image.cmp
  chmod 0755 locked
fi

# A temporary file that also has another name is not the conversion's own:
# refused before anything is written, and named on standard error.
echo keep >elsewhere.txt
ln elsewhere.txt "~IMG~HD~.TMP"
cp c24.cmp in-the-way.cmp
run_traximg convert in-the-way.cmp
expect_status "temporary file with two links" 5
: >expected.txt
expect_output "temporary file with two links" expected.txt
grep -qxF "Zugriff auf Datei $here/~IMG~HD~.TMP verweigert" err.txt ||
  fail "temporary file with two links: no report on standard error: $(cat err.txt)"
grep -qF "Die temporäre Datei $here/~IMG~HD~.TMP steht im Weg" err.txt ||
  fail "temporary file with two links: standard error says '$(cat err.txt)'"
expect_same_file "temporary file with two links" c24.cmp in-the-way.cmp
[[ $(cat elsewhere.txt) == keep ]] || fail "temporary file with two links: it was written"
rm "~IMG~HD~.TMP" elsewhere.txt

# Eight conversions of one image at once: one converts it, the others wait
# for the image's lock and then find it raw.
cp c24.cmp shared.cmp
pids=()
for i in 1 2 3 4 5 6 7 8; do
  "$TRAXIMG" convert shared.cmp </dev/null >"shared$i.txt" 2>&1 &
  pids+=($!)
done
converted=0
for i in 1 2 3 4 5 6 7 8; do
  wait "${pids[$((i - 1))]}" || fail "convert shared $i: status $?: $(cat "shared$i.txt")"
  if grep -q "in das Rohformat umgewandelt" "shared$i.txt"; then
    converted=$((converted + 1))
  else
    grep -q "bereits im Rohformat" "shared$i.txt" || fail "convert shared $i: $(cat "shared$i.txt")"
  fi
done
((converted == 1)) || fail "convert shared: $converted conversions, expected 1"
expect_same_file "convert shared" c24.raw shared.cmp

# A full disk while the sides are decoded (a file size limit stands in for
# it): the image stays compressed, the partial temporary file stays.
cp c24.cmp full.cmp
set +e
(ulimit -f 100 && "$TRAXIMG" convert full.cmp </dev/null >out.txt 2>err.txt)
status=$?
set -e
expect_status "full disk" 96
expect_report "full disk" "Unbekannter Fehler"
expect_same_file "full disk" c24.cmp full.cmp
expect_size "full disk" "~IMG~HD~.TMP" 102400
rm "~IMG~HD~.TMP"

# Four conversions started together in one directory take turns on the
# temporary file; each image comes out whole.
for i in 1 2 3 4; do
  "$MAKE" disk.img 18 $((21 + i)) "p$i.cmp" "p$i.raw" $((i * 7))
done
pids=()
for i in 1 2 3 4; do
  "$TRAXIMG" convert "p$i.cmp" </dev/null >"out$i.txt" 2>&1 &
  pids+=($!)
done
for i in 1 2 3 4; do
  wait "${pids[$((i - 1))]}" || fail "parallel convert $i: status $?: $(cat "out$i.txt")"
  expect_same_file "parallel convert $i" "p$i.raw" "p$i.cmp"
done
expect_absent "parallel convert" "~IMG~HD~.TMP"

# Wrong command lines: the usage text and status 220; --help is status 0.
run_traximg
expect_status "no arguments" 220
run_traximg info
expect_status "info without image" 220
run_traximg --help
expect_status "--help" 0
run_traximg info missing.img
expect_status "missing image" 2
expect_report "missing image" "Datei $here/missing.img nicht gefunden"

finish
