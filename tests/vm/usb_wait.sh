# Sourced by guest scripts: waits (bounded) for the USB disks and sets
# usb_rw and usb_ro to the writable and the read-only one.
usb_rw= usb_ro=
n=0
while [ $n -lt 100 ]; do
  for d in /sys/block/sd*; do
    [ -e "$d/ro" ] || continue
    [ "$(cat "$d/size")" -gt 0 ] || continue
    if [ "$(cat "$d/ro")" = 1 ]; then usb_ro=/dev/${d##*/}; else usb_rw=/dev/${d##*/}; fi
  done
  [ -n "$usb_rw" ] && [ -e "$usb_rw" ] && { [ -z "$USB_WANT_RO" ] || [ -n "$usb_ro" ]; } && break
  sleep 0.1
  n=$((n + 1))
done
echo "usb_rw=$usb_rw usb_ro=$usb_ro"
