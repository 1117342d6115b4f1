# traximg ingest of a box of three disks in one guest run, on the Linux
# floppy driver (the drive empty at first, every disk put in through QEMU's
# monitor, the first one twice) and on a removable USB disk whose medium is
# changed the same way. The driver must see each change: every image is its
# disk byte for byte, every sidecar's SHA-256 is the host's, the disk put in
# again is the duplicate of the first, and the drive is described as what
# it is.
MODULES=floppy,usb,virtio
GUEST_SECONDS=200
media_changer() { serve_media_changes "$1"; }
setup() {
  fat_disk "$work/disk1.img" 1440
  fat_disk "$work/disk2.img" 720
  fat_disk "$work/disk3.img" 1440
  local n
  for n in 1 2 3; do
    md5[n]=$(head -c 512 "$work/disk$n.img" | md5sum | cut -d' ' -f1)
    # QEMU opens an image for one drive at a time: the USB box has copies.
    cp "$work/disk$n.img" "$work/usb$n.img"
  done
  # The floppy box: disk 1, disk 2, disk 1 again; the USB box: 3, 1, 2.
  floppy_box=(disk1.img disk2.img disk1.img)
  usb_box=(usb3.img usb1.img usb2.img)
  drives+=(-drive "if=none,id=f0" -device "floppy,unit=0,drive=f0,drive-type=144")
  cp "$work/disk2.img" "$work/usb_first.img"
  usb_disk u0 "$work/usb_first.img"
  transfer_disk "$work/transfer.img" $((6 * 1440 * 1024))
}
# The guest's operator: waits for the disk before to be finished, asks the
# host for the next disk, waits until the drive reads its sector 0, then
# presses ENTER (a line on ingest's standard input).
guest() {
  guest_helpers
  echo "floppy_box='${floppy_box[*]}' usb_box='${usb_box[*]}'"
  echo "md5_disk1=${md5[1]} md5_disk2=${md5[2]} md5_disk3=${md5[3]}"
  echo "md5_usb1=${md5[1]} md5_usb2=${md5[2]} md5_usb3=${md5[3]}"
  cat <<'GUEST'
sector0() { dd if="$1" bs=512 count=1 2>/dev/null | md5sum | cut -d' ' -f1; }
box() {  # NAME DEVICE DRIVE_ID DISKS...
  name=$1 device=$2 id=$3
  shift 3
  rm -f /tmp/feed && mkfifo /tmp/feed
  (TRAX_DRIVE_A=$device timeout 150 traximg ingest A: /tmp/$name </tmp/feed >/tmp/$name.out 2>&1
   echo "status_$name=$?") &
  exec 3>/tmp/feed
  n=0
  for disk in "$@"; do
    while [ "$(ls /tmp/$name/*.json 2>/dev/null | wc -l)" -lt $n ]; do sleep 0.2; done
    n=$((n + 1))
    if [ $n = 1 ] && [ $name = floppy ]; then
      # ENTER before the disk is in: ingest waits for the empty drive.
      echo >&3
      sleep 2
      echo "TRAX-CHANGE $id $disk"
      continue
    fi
    echo "TRAX-CHANGE $id $disk"
    eval want=\$md5_${disk%.img}
    i=0
    while [ "$(sector0 "$device")" != "$want" ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
    echo "seen_${name}_$n=$i"
    echo >&3
  done
  exec 3>&-
  wait
  echo "CATALOGUE-$name-BEGIN"
  cat /tmp/$name/catalogue.jsonl
  echo "CATALOGUE-$name-END"
  grep -v '^Spurseite\|^K[01] S\|^  *[0-9]' /tmp/$name.out | tail -n 8
  echo "waited_$name=$(grep -c 'Warte auf eine Diskette' /tmp/$name.out)"
}
box floppy /dev/fd0 f0 $floppy_box
. /usb_wait.sh
box usb "$usb_rw" u0 $usb_box
k=0
for name in floppy usb; do
  for n in 1 2 3; do
    dd if=/tmp/$name/$name-000$n.img of=/dev/vda bs=512 seek=$((k * 2880)) conv=fsync 2>/dev/null
    k=$((k + 1))
  done
done
echo "returned=yes"
GUEST
}
check() {
  expect_reported returned yes
  local name k=0
  for name in floppy usb; do
    expect_reported "status_$name" 0
    sed -n "/^CATALOGUE-$name-BEGIN\$/,/^CATALOGUE-$name-END\$/p" "$work/serial.txt" | sed '1d;$d' \
      >"$work/$name.jsonl"
    [[ $(jq -s 'map(.disk.number)' -c "$work/$name.jsonl") == '[1,2,3]' ]] ||
      fail "$name: catalogue $(cat "$work/$name.jsonl")"
    local box_name="${name}_box[@]"
    local disks=("${!box_name}")
    local n
    for n in 1 2 3; do
      local disk=$work/${disks[n - 1]}
      [[ $(sed -n "${n}p" "$work/$name.jsonl" | jq -r .disk.sha256) == "$(sha256sum <"$disk" | cut -d' ' -f1)" ]] ||
        fail "$name: disk $n's SHA-256 is not that of ${disks[n - 1]}"
      local size
      size=$(stat -c %s "$disk")
      dd if="$work/transfer.img" of="$work/returned.img" bs=512 skip=$((k * 2880)) \
        count=$((size / 512)) status=none
      cmp -s "$disk" "$work/returned.img" || fail "$name: the image of disk $n is not ${disks[n - 1]}"
      k=$((k + 1))
    done
  done
  [[ $(jq -s -c 'map(.duplicate_of)' "$work/floppy.jsonl") == '[null,null,1]' ]] ||
    fail "floppy: duplicate_of $(jq -s -c 'map(.duplicate_of)' "$work/floppy.jsonl")"
  [[ $(jq -s -c 'map(.duplicate_of)' "$work/usb.jsonl") == '[null,null,null]' ]] ||
    fail "usb: duplicate_of $(jq -s -c 'map(.duplicate_of)' "$work/usb.jsonl")"
  [[ $(head -n 1 "$work/floppy.jsonl" | jq -c '.drive | [.kind, .path]') == '["floppy","/dev/fd0"]' ]] ||
    fail "floppy: drive $(head -n 1 "$work/floppy.jsonl" | jq -c .drive)"
  [[ $(head -n 1 "$work/usb.jsonl" | jq -r '.drive | "\(.kind) \(.vendor)"') == "usb QEMU" ]] ||
    fail "usb: drive $(head -n 1 "$work/usb.jsonl" | jq -c .drive)"
  # The floppy drive was empty at first: ingest waited for the disk.
  expect_reported waited_floppy 1
  return 0
}
