# Both directions against a USB disk (TRAX_DRIVE_A=/dev/sdX), and a
# read-only USB medium refused.
MODULES=usb,virtio
setup() {
  fat_disk "$work/source.img" 1440
  cp "$work/source.img" "$work/usb_ro.img"
  head -c $((1440 * 1024)) /dev/zero >"$work/usb.img"
  usb_disk usbrw "$work/usb.img"
  usb_disk usbro "$work/usb_ro.img" readonly
  transfer_disk "$work/transfer.img" $((1440 * 1024))
}
guest() {
  guest_helpers
  cat <<'GUEST'
USB_WANT_RO=1 . /usb_wait.sh
export TRAX_DRIVE_A=$usb_ro
run read trax_counted A: /tmp/OUT.IMG
dd if=/tmp/OUT.IMG of=/dev/vda bs=512 conv=fsync 2>/dev/null && echo "returned=yes"
run protected trax_counted /tmp/OUT.IMG A:
export TRAX_DRIVE_A=$usb_rw
run write trax_counted /tmp/OUT.IMG A:
GUEST
}
check() {
  grep -q '^status=0$' <(run_output read) || fail "read: $(run_output read | tail -n 4 | tr '\n' ' ')"
  expect_reported returned yes
  expect_same_bytes "the image read from the USB disk" "$work/source.img" "$work/transfer.img"
  expect_counts read 0 "161 0 0 0 161 161"
  grep -q '^status=100$' <(run_output protected) ||
    fail "write onto the read-only medium: $(run_output protected | grep '^status=')"
  grep -q 'Fehler beim Schreiben auf Laufwerk A:' <(run_output protected) ||
    fail "no 'Fehler beim Schreiben auf Laufwerk A:' in: $(run_output protected | tail -n 4 | tr '\n' ' ')"
  expect_counts protected 0 "0 7 0 7 7 0"
  expect_same_bytes "the read-only medium" "$work/source.img" "$work/usb_ro.img"
  grep -q '^status=0$' <(run_output write) || fail "write: $(run_output write | tail -n 4 | tr '\n' ' ')"
  expect_counts write 0 "0 160 160 0 320 320"
  expect_same_bytes "the USB disk written from the image" "$work/source.img" "$work/usb.img"
}
