# traximg rescue on the floppy driver's raw way with missing sectors. In
# QEMU a FORMAT TRACK of 9 sectors makes sector 10 and after "end of
# cylinder" on every track until the disk changes, so the disk is first
# rescued whole, its map then set to "not read" for two track sides
# (cylinder 5 head 1, cylinder 15 head 0), and the resume after the format
# must report sectors 10 to 18 of both unreadable, go on past the first,
# read sectors 1 to 9 of both, and change nothing it did not read.
MODULES=floppy-raw,virtio
setup() {
  fat_disk "$work/source.img" 1440
  cp "$work/source.img" "$work/fd0.img"
  floppy 0 "$work/fd0.img"
  transfer_disk "$work/transfer.img" $((1440 * 1024))
}
guest() {
  guest_helpers
  cat <<'GUEST'
cd /tmp
export TRAX_DRIVE_A=/dev/fd0
run whole traximg rescue A: /tmp/R.IMG
{
  echo '# current_pos  current_status  current_pass'
  echo '0x00000000     ?               1'
  echo '0x00000000  0x00018C00  +'
  echo '0x00018C00  0x00002400  ?'
  echo '0x0001B000  0x00028800  +'
  echo '0x00043800  0x00002400  ?'
  echo '0x00045C00  0x00122400  +'
} >/tmp/R.IMG.map
run format format_track /dev/fd0 0 0 9
run resume traximg rescue A: /tmp/R.IMG --retries 2
dd if=/tmp/R.IMG of=/dev/vda bs=512 conv=fsync 2>/dev/null && echo "returned=yes"
echo MAP-BEGIN
cat /tmp/R.IMG.map
echo MAP-END
GUEST
}
check() {
  grep -q '^status=0$' <(run_output whole) || fail "whole: $(run_output whole | grep -v '^Spurseite\|^K[01] S' | tail -n 4 | tr '\n' ' ')"
  grep -q '^status=0$' <(run_output format) || fail "format: $(run_output format | tr '\n' ' ')"
  grep -q '^status=100$' <(run_output resume) || fail "resume: $(run_output resume | grep -v '^Spurseite\|^K[01] S' | tail -n 4 | tr '\n' ' ')"
  grep -q '; 36 Sektoren zu lesen$' <(run_output resume) || fail "resume: $(run_output resume | grep 'zu lesen')"
  grep -q '^2880 Sektoren: 2862 gelesen (18 einzeln), 18 unlesbar, 0 nicht versucht' <(run_output resume) ||
    fail "resume: summary: $(run_output resume | grep 'Sektoren:' | tail -n 1)"
  local row s
  for s in 10 14 18; do
    row=$(run_output resume | grep "^K1 S$s ")
    [[ ${row:7:6} == '+++++X' ]] || fail "sector $s of cylinder 5 head 1 is not shown unreadable: $row"
    row=$(run_output resume | grep "^K0 S$s ")
    [[ ${row:7:16} == '+++++++++++++++X' ]] || fail "sector $s of cylinder 15 head 0 is not shown unreadable: $row"
  done
  row=$(run_output resume | grep "^K1 S09 ")
  [[ ${row:7:6} == '+++++*' ]] || fail "sector 9 of cylinder 5 head 1 is not shown read alone: $row"
  sed -n '/^MAP-BEGIN$/,/^MAP-END$/p' "$work/serial.txt" | sed '1d;$d' >"$work/r.map"
  local bad expected=""
  bad=$(ddrescuelog -b512 -l- "$work/r.map" | tr '\n' ' ')
  for s in $(seq $((11 * 18 + 9)) $((11 * 18 + 17))) $(seq $((30 * 18 + 9)) $((30 * 18 + 17))); do
    expected+="$s "
  done
  [[ $bad == "$expected" ]] || fail "the map marks '$bad' bad, expected '$expected'"
  [[ -z $(ddrescuelog -b512 -l'?*/' "$work/r.map") ]] || fail "the map has sectors not tried"
  expect_reported returned yes
  # After the format QEMU places every sector by 9 sectors a track, so
  # sector s of track side t reads the image's sector 9t + s - 1: sectors
  # 1 to 9 of both track sides must hold exactly that, and every other
  # sector (those it could not read too) what the first rescue put there.
  cp "$work/source.img" "$work/expected.img"
  local side
  for side in 11 30; do
    dd if="$work/source.img" of="$work/expected.img" bs=512 skip=$((side * 9)) seek=$((side * 18)) \
      count=9 conv=notrunc status=none
  done
  expect_same_bytes "the image" "$work/expected.img" "$work/transfer.img"
  expect_same_bytes "the disk" "$work/source.img" "$work/fd0.img"
}
