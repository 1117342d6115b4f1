#!/usr/bin/env bash
# Disk to image and back onto a blank disk, byte for byte, for the common
# high- and double-density formats and the single-sided ones.
source "$(dirname "$0")/copy_lib.bash"

round_trip() {  # WHAT SIZE_KIB [mkfs options...]
  local what=$1 size=$2
  shift 2
  rm -f original.img copy.img blank.img
  make_disk original.img "$size" "$@"
  TRAX_DRIVE_A=original.img run_trax A: copy.img
  expect_status "$what: disk to image" 0
  expect_same_file "$what: disk to image" original.img copy.img
  blank_disk blank.img $((size * 1024))
  TRAX_DRIVE_A=blank.img run_trax copy.img A:
  expect_status "$what: image to disk" 0
  expect_same_file "$what: round trip" original.img blank.img
}

round_trip "1.44 MB" 1440
round_trip "720 KB" 720
round_trip "1.68 MB" 1680 -g 2/21 -F 12
round_trip "160 KB single-sided" 160 -g 1/8
round_trip "180 KB single-sided" 180 -g 1/9

finish
