# The device conformance suite on a USB disk of 1.44 MB media: a writable one
# and a read-only one, told apart in the guest by their read-only flag.
MODULES=usb
setup() {
  pattern_disk "$work/usb.img" 80x2x18
  pattern_disk "$work/usb_ro.img" 80x2x18
  cp "$work/usb.img" "$work/pattern.img"
  usb_disk usbrw "$work/usb.img"
  usb_disk usbro "$work/usb_ro.img" readonly
}
guest() {
  cat <<'GUEST'
USB_WANT_RO=1 . /usb_wait.sh
export TRAX_CONFORMANCE_USB=$usb_rw TRAX_CONFORMANCE_USB_RO=$usb_ro
export TRAX_CONFORMANCE_PROTECTED=$usb_ro
timeout 60 vm_conformance --gtest_color=no
GUEST
}
check() {
  # Six of the suite and the protected medium's status.
  expect_conformance 7
  expect_same_bytes "the writable disk after the suite" "$work/pattern.img" "$work/usb.img"
  expect_same_bytes "the read-only disk" "$work/pattern.img" "$work/usb_ro.img"
}
