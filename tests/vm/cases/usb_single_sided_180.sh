# Both directions against USB disks holding a single-sided 180 KB disk
# (40 x 1 x 9): track side n is cylinder n, head 0, at n x 4608 bytes. (The
# guest's floppy driver cannot take one from QEMU's floppy controller: QEMU
# gives a 180 KB image in a 3.5-inch drive two heads, and in a 5.25-inch one
# a rate of 300 kbit/s, on which the driver hangs.)
MODULES=usb,virtio
setup() {
  fat_disk "$work/source.img" 180 -g 1/9
  cp "$work/source.img" "$work/usb_ro.img"
  head -c $((180 * 1024)) /dev/zero >"$work/usb.img"
  usb_disk usbrw "$work/usb.img"
  usb_disk usbro "$work/usb_ro.img" readonly
  transfer_disk "$work/transfer.img" $((180 * 1024))
}
guest() {
  guest_helpers
  cat <<'GUEST'
USB_WANT_RO=1 . /usb_wait.sh
export TRAX_DRIVE_A=$usb_ro
run read trax_counted A: /tmp/OUT.IMG
dd if=/tmp/OUT.IMG of=/dev/vda bs=512 conv=fsync 2>/dev/null && echo "returned=yes"
export TRAX_DRIVE_A=$usb_rw
run write trax_counted /tmp/OUT.IMG A:
GUEST
}
check() {
  grep -q '^status=0$' <(run_output read) || fail "read: $(run_output read | tail -n 4 | tr '\n' ' ')"
  grep -q '\*\*\* Seiten:                1' <(run_output read) || fail "read: no 'Seiten: 1'"
  expect_reported returned yes
  expect_same_bytes "the image read from the USB disk" "$work/source.img" "$work/transfer.img"
  expect_counts read 0 "41 0 0 0 41 41"
  grep -q '^status=0$' <(run_output write) || fail "write: $(run_output write | tail -n 4 | tr '\n' ' ')"
  expect_counts write 0 "0 40 40 0 80 80"
  expect_same_bytes "the USB disk written from the image" "$work/source.img" "$work/usb.img"
}
