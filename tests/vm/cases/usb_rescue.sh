# traximg rescue and verify on USB disks with bad sectors: a 1.44 MB disk
# whose LBA 365 (cylinder 10, head 0, sector 6) fails every read, and a
# 720 KB disk whose LBA 700 fails its first two reads only. The rescue
# keeps every other sector byte-exact and its map marks just the bad one;
# a resume reads only that one again; verify tells it unreadable; the weak
# sector is read by the sector pass, and both disks stay as they were.
MODULES=usb,virtio
setup() {
  fat_disk "$work/bad_source.img" 1440
  fat_disk "$work/weak_source.img" 720
  cp "$work/bad_source.img" "$work/bad.img"
  cp "$work/weak_source.img" "$work/weak.img"
  printf '[inject-error]\nevent = "read_aio"\nerrno = "61"\nsector = "365"\n' >"$work/bad.cfg"
  : >"$work/weak.cfg"
  local n
  for n in 1 2; do
    printf '[inject-error]\nevent = "read_aio"\nerrno = "61"\nsector = "700"\nonce = "on"\n\n' \
      >>"$work/weak.cfg"
  done
  usb_blkdebug_disk bad "$work/bad.img" "$work/bad.cfg"
  usb_blkdebug_disk weak "$work/weak.img" "$work/weak.cfg"
  transfer_disk "$work/transfer.img" $(((1440 + 720) * 1024))
}
guest() {
  guest_helpers
  cat <<'GUEST'
bad= weak= n=0
while [ $n -lt 100 ]; do
  for d in /sys/block/sd*; do
    [ -e "$d/size" ] || continue
    case "$(cat "$d/size")" in
      2880) bad=/dev/${d##*/} ;;
      1440) weak=/dev/${d##*/} ;;
    esac
  done
  [ -n "$bad" ] && [ -n "$weak" ] && [ -e "$bad" ] && [ -e "$weak" ] && break
  sleep 0.1
  n=$((n + 1))
done
echo "bad=$bad weak=$weak"
cd /tmp
export TRAX_DRIVE_A=$bad
run bad traximg rescue A: /tmp/BAD.IMG
run bad_again traximg rescue A: /tmp/BAD.IMG
run bad_verify traximg verify /tmp/BAD.IMG A:
echo MAP-BEGIN
cat /tmp/BAD.IMG.map
echo MAP-END
dd if=/tmp/BAD.IMG of=/dev/vda bs=512 conv=fsync 2>/dev/null && echo "returned_bad=yes"
export TRAX_DRIVE_A=$weak
run weak traximg rescue A: /tmp/WEAK.IMG
run weak_verify traximg verify /tmp/WEAK.IMG A:
dd if=/tmp/WEAK.IMG of=/dev/vda bs=512 seek=2880 conv=fsync 2>/dev/null && echo "returned_weak=yes"
GUEST
}
expect_status() {  # LABEL STATUS
  grep -q "^status=$2\$" <(run_output "$1") ||
    fail "$1: $(run_output "$1" | grep -v '^Spurseite\|^K[01] S' | tail -n 6 | tr '\n' ' ')"
}
check() {
  expect_status bad 100
  expect_reported returned_bad yes
  sed -n '/^MAP-BEGIN$/,/^MAP-END$/p' "$work/serial.txt" | sed '1d;$d' >"$work/bad.map"
  local listed
  listed=$(ddrescuelog -b512 -l- "$work/bad.map" | tr '\n' ' ')
  [[ $listed == "365 " ]] || fail "the map marks '$listed' bad, expected just 365: $(cat "$work/bad.map")"
  [[ -z $(ddrescuelog -b512 -l'?*/' "$work/bad.map") ]] || fail "the map has sectors not tried"
  [[ $(ddrescuelog -b512 -l+ "$work/bad.map" | wc -l) == 2879 ]] || fail "the map does not mark 2879 sectors read"
  head -c $((365 * 512)) "$work/bad_source.img" >"$work/bad_expected.img"
  for ((i = 0; i < 16; ++i)); do printf 'UNREAD SECTOR C010 H0 S06 =====\n'; done >>"$work/bad_expected.img"
  tail -c +$((366 * 512 + 1)) "$work/bad_source.img" >>"$work/bad_expected.img"
  expect_same_bytes "the rescued image (the bad sector its marker)" "$work/bad_expected.img" "$work/transfer.img"
  grep -q '^2880 Sektoren: 2879 gelesen (17 einzeln), 1 unlesbar, 0 nicht versucht' <(run_output bad) ||
    fail "bad: summary: $(run_output bad | grep Sektoren: | tail -n 1)"
  expect_status bad_again 100
  grep -q '; 1 Sektoren zu lesen$' <(run_output bad_again) ||
    fail "the resume does not read just the bad sector: $(run_output bad_again | grep 'zu lesen')"
  expect_status bad_verify 100
  grep -q "^K0 S06 $(printf '=%.0s' $(seq 10))X" <(run_output bad_verify) ||
    fail "verify does not show the unreadable sector: $(run_output bad_verify | grep '^K0 S06')"
  grep -q '^2880 Sektoren: 2879 gleich, 0 verschieden, 1 unlesbar.$' <(run_output bad_verify) ||
    fail "bad_verify: $(run_output bad_verify | tail -n 2 | tr '\n' ' ')"

  expect_status weak 0
  expect_reported returned_weak yes
  tail -c +$((2880 * 512 + 1)) "$work/transfer.img" >"$work/weak_returned.img"
  expect_same_bytes "the image of the weak disk" "$work/weak_source.img" "$work/weak_returned.img"
  grep -q '^1440 Sektoren: 1440 gelesen (9 einzeln), 0 unlesbar' <(run_output weak) ||
    fail "weak: summary: $(run_output weak | grep Sektoren: | tail -n 1)"
  expect_status weak_verify 0

  expect_same_bytes "the bad disk" "$work/bad_source.img" "$work/bad.img"
  expect_same_bytes "the weak disk" "$work/weak_source.img" "$work/weak.img"
}
