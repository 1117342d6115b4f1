#!/usr/bin/env bash
# rescue and verify look at the drive before anything else: a drive that is
# not there is "Ungültiges Laufwerk" (15), one without its disk "nicht
# bereit" (152), standard error naming the path and its variable, and no
# file is made or read from the disk.
source "$(dirname "$0")/copy_lib.bash"

"$TRAXIMG" create good.img 720 >/dev/null
mkdir folder
unset TRAX_DRIVE_A TRAX_DRIVE_B TRAX_DRIVE_A_BAD TRAX_DRIVE_B_BAD

# DRIVE, environment, status, the stderr line before the report.
cases=(
  "C:||15|traximg: C: no such drive (only A: and B: have a device)"
  "A:|TRAX_DRIVE_A=|15|traximg: A: \"\": no path names the drive (TRAX_DRIVE_A is empty)"
  "A:|TRAX_DRIVE_A=$scratch/folder|15|traximg: A: $scratch/folder: Is a directory (from TRAX_DRIVE_A)"
  "B:|TRAX_DRIVE_B=$scratch/none.img|152|traximg: B: $scratch/none.img: No such file or directory (from TRAX_DRIVE_B)"
  "A:|TRAX_DRIVE_A=$scratch/good.img TRAX_DRIVE_A_BAD=7,,8|15|traximg: A: $scratch/good.img: TRAX_DRIVE_A_BAD is malformed: \"\" is not a sector, a range a-b or either followed by :k (k from 1); sectors count from 0, separated by commas (from TRAX_DRIVE_A)"
)
for row in "${cases[@]}"; do
  IFS='|' read -r drive environment expected line <<<"$row"
  report=$([[ $expected == 15 ]] && echo "Ungültiges Laufwerk $drive" || echo "Laufwerk $drive nicht bereit")
  for command in "rescue $drive new.img --size 1440" "rescue $drive new.img" "verify good.img $drive"; do
    what="$command ($environment)"
    set +e
    # shellcheck disable=SC2086 # the words of the command and the assignments
    env $environment "$TRAXIMG" $command </dev/null >out.txt 2>err.txt
    status=$?
    set -e
    expect_status "$what" "$expected"
    [[ $(cat err.txt) == "$line"$'\n\n'"$report" ]] || fail "$what: standard error: $(cat err.txt)"
    [[ ! -s out.txt ]] || fail "$what: standard output: $(head -c 200 out.txt)"
    expect_absent "$what" new.img
    expect_absent "$what" new.img.map
  done
done

# A disk file that appears is a drive ready again.
cp good.img disk.img
TRAX_DRIVE_B=$scratch/disk.img run_traximg verify good.img B:
expect_status "verify once the disk is there" 0

finish
