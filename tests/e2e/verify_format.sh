#!/usr/bin/env bash
# verify against an emulated disk of another format: one line naming both
# formats, status 1, nothing compared; never "equal" for a larger disk.
source "$(dirname "$0")/copy_lib.bash"

"$TRAXIMG" create i720.img 720 >/dev/null
"$TRAXIMG" create i1440.img 1440 >/dev/null
cp i1440.img d1440.img
# The 720 KB image at the start of a 1440 KB disk: every sector the image
# describes is equal, the disk holds another file system all the same.
cp i720.img d720in1440.img
truncate -s 1440K d720in1440.img
cp i720.img d720.img
head -c 1000000 /dev/zero >odd.img

f720='720 KB: 80 Spuren, 9 Sektoren pro Spur, 2 Seiten'
f1440='1440 KB: 80 Spuren, 18 Sektoren pro Spur, 2 Seiten'
cases=(
  "i1440.img|d720.img|($f720) als der Abzug $scratch/i1440.img ($f1440)."
  "i720.img|d1440.img|($f1440) als der Abzug $scratch/i720.img ($f720)."
  "i720.img|d720in1440.img|($f1440) als der Abzug $scratch/i720.img ($f720)."
  "i720.img|odd.img|(1000000 Bytes) als der Abzug $scratch/i720.img ($f720)."
)
for row in "${cases[@]}"; do
  IFS='|' read -r image disk tail <<<"$row"
  TRAX_DRIVE_A=$scratch/$disk run_traximg verify "$image" A:
  expect_status "verify $image on $disk" 1
  expect_errors "verify $image on $disk" "Die Diskette in Laufwerk A: hat ein anderes Format $tail"
  [[ ! -s out.txt ]] || fail "verify $image on $disk: compared: $(head -c 200 out.txt)"
done

TRAX_DRIVE_A=$scratch/d720.img run_traximg verify i720.img A:
expect_status "verify of the same format" 0

finish
