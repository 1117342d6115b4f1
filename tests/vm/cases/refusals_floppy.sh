# A write-protected disk and an empty drive on the floppy driver (stock
# module, the way users' kernels are): the write is refused after 7 attempts
# and 7 resets, the disk stays as it was, and the empty drive is refused.
MODULES=floppy
setup() {
  fat_disk "$work/source.img" 1440
  cp "$work/source.img" "$work/fd0.img"
  floppy 0 "$work/fd0.img" readonly
  empty_floppy 1
}
guest() {
  guest_helpers
  cat <<'GUEST'
run read trax_counted A: /tmp/IN.IMG
run protected trax_counted /tmp/IN.IMG A:
run empty trax_counted B: /tmp/EMPTY.IMG
ls /tmp/EMPTY.IMG >/dev/null 2>&1 && echo "empty_image=left" || echo "empty_image=none"
GUEST
}
check() {
  grep -q '^status=0$' <(run_output read) || fail "read of the protected disk: $(run_output read | tail -n 4 | tr '\n' ' ')"
  grep -q '^status=100$' <(run_output protected) ||
    fail "write onto the protected disk: $(run_output protected | grep '^status=')"
  grep -q 'Fehler beim Schreiben auf Laufwerk A:' <(run_output protected) ||
    fail "no 'Fehler beim Schreiben auf Laufwerk A:' in: $(run_output protected | tail -n 4 | tr '\n' ' ')"
  expect_counts protected 0 "0 7 0 7 7 7"
  expect_same_bytes "the protected disk" "$work/source.img" "$work/fd0.img"
  grep -q '^status=100$' <(run_output empty) ||
    fail "read of the empty drive: $(run_output empty | grep '^status=')"
  grep -q 'Fehler beim Lesen vom Laufwerk B:' <(run_output empty) ||
    fail "no 'Fehler beim Lesen vom Laufwerk B:' in: $(run_output empty | tail -n 4 | tr '\n' ' ')"
  # The resets after the failed reads go to drive 0, as a BIOS reset does.
  expect_counts empty 1 "7 0 0 0 7 7"
  expect_counts empty 0 "0 0 0 7 0 0"
}
