# Shared by the VM cases: scratch folder, disk files, booting a guest and
# checks that say what differed.
set -euo pipefail
vm_dir="${TRAX_VM_DIR:?}"
pattern_tool="${TRAX_PATTERN:?}"
cache=$(cat "$vm_dir/cache_dir")
failures=0
drives=()
MODULES=
GUEST_SECONDS=120

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/serial.log"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

finish() {
  if ((failures > 0)); then
    echo "--- serial console ---" >&2
    tail -n 80 "$log" >&2 || true
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# The conformance suite's pattern medium of a geometry (CYLxHEADSxSECTORS).
pattern_disk() {  # FILE GEOMETRY
  "$pattern_tool" --write-pattern "$1" "$2"
}

# A formatted FAT12 floppy of SIZE KiB full of files, so every track side
# holds data of its own.
fat_disk() {  # FILE SIZE_KIB [mkfs options...]
  local file=$1 size=$2
  shift 2
  mkfs.fat -C "$@" "$file" "$size" >/dev/null
  local n
  for n in 1 2 3 4; do
    head -c $((size * 200)) /dev/urandom >"$work/file$n.bin"
    MTOOLS_SKIP_CHECK=1 mcopy -i "$file" "$work/file$n.bin" ::/
    rm -f "$work/file$n.bin"
  done
}

# A file the guest finds at /NAME.
guest_file() {  # FILE NAME
  mkdir -p "$work/case-root"
  cp "$1" "$work/case-root/$2"
}

# QEMU drive options.
floppy() {  # UNIT FILE [readonly]
  local opts="if=floppy,index=$1,format=raw,file=$2"
  [[ ${3:-} == readonly ]] && opts+=",readonly=on"
  drives+=(-drive "$opts")
}
empty_floppy() {  # UNIT
  drives+=(-drive "if=none,id=empty$1" -device "floppy,unit=$1,drive=empty$1,drive-type=144")
}
usb_disk() {  # ID FILE [readonly]
  local opts="if=none,id=$1,format=raw,file=$2"
  [[ ${3:-} == readonly ]] && opts+=",readonly=on"
  [[ " ${drives[*]} " == *" qemu-xhci,id=xhci "* ]] || drives+=(-device qemu-xhci,id=xhci)
  drives+=(-drive "$opts" -device "usb-storage,bus=xhci.0,drive=$1,removable=on")
}
# A USB disk whose reads fail where CONFIG says: QEMU's blkdebug driver
# under the raw format (see the notes on bad sectors).
usb_blkdebug_disk() {  # ID FILE CONFIG
  local opts="if=none,id=$1,format=raw,file.driver=blkdebug,file.config=$3,file.image.filename=$2"
  [[ " ${drives[*]} " == *" qemu-xhci,id=xhci "* ]] || drives+=(-device qemu-xhci,id=xhci)
  drives+=(-drive "$opts" -device "usb-storage,bus=xhci.0,drive=$1,removable=on")
}
# A disk the guest writes its results to (/dev/vda), read back by the host.
transfer_disk() {  # FILE BYTES
  head -c "$2" /dev/zero >"$1"
  drives+=(-drive "if=virtio,format=raw,file=$1")
}

boot_guest() {
  local initrd="$work/initrd.cpio"
  mkdir -p "$work/case-root"
  guest >"$work/case-root/case.sh"
  cp "$vm_dir/initrd.cpio" "$initrd"
  (cd "$work/case-root" && find . | busybox cpio -o -H newc 2>/dev/null) >>"$initrd"
  local started=$SECONDS
  # A case that changes media while the guest runs defines media_changer:
  # it gets the monitor's socket and watches the serial log.
  local monitor=(-monitor none)
  declare -F media_changer >/dev/null && monitor=(-monitor "unix:$work/monitor.sock,server,nowait")
  set +e
  timeout "$GUEST_SECONDS" qemu-system-x86_64 -M pc -accel tcg -cpu max -smp 1 -m 256 \
    -nic none -display none "${monitor[@]}" -serial stdio -no-reboot \
    -kernel "$cache/vmlinux" -initrd "$initrd" \
    -append "console=ttyS0 panic=-1 loglevel=4 trax.mods=$MODULES" \
    "${drives[@]}" </dev/null >"$log" 2>"$work/qemu.err" &
  local qemu=$!
  local changer=
  if declare -F media_changer >/dev/null; then
    media_changer "$qemu" &
    changer=$!
  fi
  wait "$qemu"
  local status=$?
  [[ -n $changer ]] && { kill "$changer" 2>/dev/null; wait "$changer" 2>/dev/null; }
  set -e
  echo "guest ran $((SECONDS - started)) s"
  tr -d '\r' <"$log" >"$work/serial.txt"
  if ((status == 124)); then
    fail "the guest did not power off within $GUEST_SECONDS s"
  elif ((status != 0)); then
    fail "qemu exited with $status: $(cat "$work/qemu.err")"
  fi
  grep -q '^TRAX-MODULE-FAILED' "$work/serial.txt" &&
    fail "modules failed to load: $(grep '^TRAX-MODULE-FAILED' "$work/serial.txt" | tr '\n' ' ')"
  grep -q '^TRAX-CASE-END 0$' "$work/serial.txt" ||
    fail "the guest's script did not end with status 0: $(grep '^TRAX-CASE-END' "$work/serial.txt" || echo 'no end line')"
  return 0
}

# One command to QEMU's human monitor (the socket of a case that defines
# media_changer), e.g. "change f0 disk.img raw"; its answer on stdout.
monitor_command() {  # COMMAND
  python3 - "$work/monitor.sock" "$1" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
for _ in range(100):
    try:
        s.connect(sys.argv[1])
        break
    except OSError:
        time.sleep(0.1)
s.settimeout(10)
def until_prompt():
    data = b""
    while not data.endswith(b"(qemu) "):
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    return data
until_prompt()
s.sendall(sys.argv[2].encode() + b"\n")
sys.stdout.write(until_prompt().decode(errors="replace"))
PY
}

# Serves the guest's requests for another disk: for each line
# "TRAX-CHANGE DRIVE_ID FILE" on the serial console (FILE a name in the
# case's work folder), the medium of DRIVE_ID is changed to it.
serve_media_changes() {  # QEMU_PID
  local served=0 line id file
  while kill -0 "$1" 2>/dev/null; do
    mapfile -t requests < <(tr -d '\r' <"$log" | grep '^TRAX-CHANGE ' || true)
    while ((served < ${#requests[@]})); do
      read -r _ id file <<<"${requests[served]}"
      monitor_command "change $id $work/$file raw" >>"$work/monitor.log"
      served=$((served + 1))
    done
    sleep 0.1
  done
}

# The value of a "NAME=VALUE" line the guest printed (the last one).
reported() {  # NAME
  sed -n "s/^$1=//p" "$work/serial.txt" | tail -n 1
}

expect_reported() {  # NAME EXPECTED
  local got
  got=$(reported "$1")
  [[ $got == "$2" ]] || fail "$1 is '$got', expected '$2'"
}

# Byte-for-byte comparison of FILE with the first bytes of DISK.
expect_same_bytes() {  # WHAT FILE DISK
  local size
  size=$(stat -c %s "$2")
  if ! cmp -s -n "$size" "$2" "$3"; then
    fail "$1: $(cmp -n "$size" "$2" "$3" 2>&1 | head -n 1)"
  fi
}

# The device conformance suite's summary: every test passed, none skipped,
# at least MIN of them ran.
expect_conformance() {  # MIN
  local passed
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$work/serial.txt" | tail -n 1)
  [[ -n $passed && $passed -ge $1 ]] || fail "conformance suite: '${passed:-no}' tests passed, expected at least $1"
  grep -q '^\[  FAILED  \]' "$work/serial.txt" &&
    fail "conformance failures: $(grep '^\[  FAILED  \]' "$work/serial.txt" | tr '\n' ' ')"
  grep -q '^\[  SKIPPED \]' "$work/serial.txt" && fail "conformance tests were skipped"
  return 0
}

# The conformance suite on the floppy driver: WAY block (the stock module)
# or raw (the module rebuilt with raw commands), media of GEOMETRY, the
# first read taking PROBES driver commands (more than 1 while the raw way
# probes the data rate).
floppy_conformance_case() {  # WAY GEOMETRY PROBES
  conformance_way=$1 conformance_geometry=$2 conformance_probes=$3
  if [[ $conformance_way == raw ]]; then MODULES=floppy-raw; else MODULES=floppy; fi
  setup() {
    pattern_disk "$work/fd0.img" "$conformance_geometry"
    pattern_disk "$work/fd1.img" "$conformance_geometry"
    cp "$work/fd0.img" "$work/pattern.img"
    floppy 0 "$work/fd0.img"
    floppy 1 "$work/fd1.img" readonly
  }
  guest() {
    echo "export TRAX_CONFORMANCE_GEOMETRY=$conformance_geometry"
    echo "export TRAX_CONFORMANCE_FLOPPY_WAY=$conformance_way"
    echo "export TRAX_CONFORMANCE_FLOPPY_PROBES=$conformance_probes"
    # QEMU's controller reads cylinder 80 of an 80-cylinder disk without an
    # error, and on the block way moves a sector past the end of a track
    # from the next side, which the stock driver passes on: the refusal of
    # what the medium lacks cannot be shown here.
    echo "export GTEST_FILTER='-*RefusesWhatTheMediumLacks*'"
    cat <<'GUEST'
export TRAX_CONFORMANCE_FLOPPY=/dev/fd0 TRAX_CONFORMANCE_FLOPPY_RO=/dev/fd1
timeout 60 vm_conformance --gtest_color=no
GUEST
  }
  check() {
    # Five of the suite, the way test and the refusals QEMU can show.
    expect_conformance 7
    expect_same_bytes "the writable disk after the suite" "$work/pattern.img" "$work/fd0.img"
    expect_same_bytes "the protected disk" "$work/pattern.img" "$work/fd1.img"
  }
}

# The counts trax_counted printed for DRIVE (0 = A:, 1 = B:) in the run
# whose output the guest labelled LABEL: "reads writes verifies resets
# transfers commands".
counts() {  # LABEL DRIVE
  sed -n "/^RUN $1\$/,/^END $1\$/p" "$work/serial.txt" |
    sed -n "s/^TRAX-COUNT drive=$2 reads=\([0-9]*\) writes=\([0-9]*\) verifies=\([0-9]*\) resets=\([0-9]*\) transfers=\([0-9]*\) commands=\([-0-9]*\)$/\1 \2 \3 \4 \5 \6/p"
}
expect_counts() {  # LABEL DRIVE "reads writes verifies resets transfers commands"
  local got
  got=$(counts "$1" "$2")
  [[ $got == "$3" ]] || fail "$1: counts '$got' (reads writes verifies resets transfers commands), expected '$3'"
}
# The output of the run labelled LABEL.
run_output() {  # LABEL
  sed -n "/^RUN $1\$/,/^END $1\$/p" "$work/serial.txt"
}

# The guest's helper: runs a command labelled LABEL with ENTER on its input,
# its output and status framed for the host.
guest_helpers() {
  cat <<'GUEST'
run() {  # LABEL COMMAND...
  label=$1
  shift
  echo "RUN $label"
  echo | timeout 60 "$@" 2>&1
  echo "status=$?"
  echo "END $label"
}
GUEST
}

# Copies in both directions on the floppy driver's WAY: a disk of SIZE_KIB
# read by trax into an image (returned on the transfer disk), the image
# written onto a blank disk of its size, with the counts of the write.
copy_case() {  # WAY SIZE_KIB MKFS_GEOMETRY SECTORS
  copy_way=$1 copy_size=$2 copy_geometry=$3 copy_sectors=$4
  if [[ $copy_way == raw ]]; then MODULES=floppy-raw,virtio; else MODULES=floppy,virtio; fi
  setup() {
    if [[ -n $copy_geometry ]]; then
      fat_disk "$work/source.img" "$copy_size" -g "$copy_geometry"
    else
      fat_disk "$work/source.img" "$copy_size"
    fi
    cp "$work/source.img" "$work/fd0.img"
    head -c $((copy_size * 1024)) /dev/zero >"$work/fd1.img"
    floppy 0 "$work/fd0.img"
    floppy 1 "$work/fd1.img"
    transfer_disk "$work/transfer.img" $((copy_size * 1024))
  }
  guest() {
    guest_helpers
    cat <<'GUEST'
run read trax A: /tmp/OUT.IMG
dd if=/tmp/OUT.IMG of=/dev/vda bs=512 conv=fsync 2>/dev/null && echo "returned=yes"
run write trax_counted /tmp/OUT.IMG B:
GUEST
  }
  check() {
    local sides=160
    grep -q '^status=0$' <(run_output read) || fail "read: $(run_output read | tail -n 5 | tr '\n' ' ')"
    expect_reported returned yes
    expect_same_bytes "the image read from the disk" "$work/source.img" "$work/transfer.img"
    grep -q '^status=0$' <(run_output write) || fail "write: $(run_output write | tail -n 5 | tr '\n' ' ')"
    expect_same_bytes "the disk written from the image" "$work/source.img" "$work/fd1.img"
    # The raw way probes the rate on the first write onto a 250 kbit/s disk.
    local write_probes=0
    [[ $copy_way == raw && $copy_sectors == 9 ]] && write_probes=1
    expect_counts write 1 "0 $sides $sides 0 $((2 * sides)) $((2 * sides + write_probes))"
    expect_same_bytes "the source disk" "$work/source.img" "$work/fd0.img"
  }
}

# A write-protected disk and an empty drive on the floppy driver's WAY: the
# write is refused after 7 attempts and 7 resets, the disk stays as it was,
# and the empty drive is refused, by trax and by the device at once; and the
# device for users who may only read the drive, or not open it at all.
refusals_case() {  # WAY
  refusals_way=$1
  if [[ $refusals_way == raw ]]; then MODULES=floppy-raw; else MODULES=floppy; fi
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
# rescue looks at the drive first: an empty one is refused before any file.
run empty_rescue traximg rescue --size 1440 B: /tmp/RESCUE.IMG
run empty_rescue_made ls /tmp/RESCUE.IMG /tmp/RESCUE.IMG.map
TRAX_CONFORMANCE_EMPTY=/dev/fd1 TRAX_CONFORMANCE_PROTECTED=/dev/fd0 timeout 60 \
  vm_conformance --gtest_color=no --gtest_filter='LinuxFloppyEmpty.*:LinuxProtected.*'
# A user without write permission, then without any.
mkdir -p /etc
echo 'nobody:x:65534:65534:nobody:/:/bin/sh' >/etc/passwd
echo 'nogroup:x:65534:' >/etc/group
chmod 0644 /dev/fd0
su -s /bin/sh nobody -c "TRAX_CONFORMANCE_READ_ACCESS=/dev/fd0 timeout 60 vm_conformance \
  --gtest_color=no --gtest_filter='LinuxFloppyAccess.*'"
chmod 0600 /dev/fd0
su -s /bin/sh nobody -c "TRAX_CONFORMANCE_NO_ACCESS=/dev/fd0 timeout 60 vm_conformance \
  --gtest_color=no --gtest_filter='LinuxFloppyAccess.*'"
GUEST
  }
  check() {
    grep -q '^status=0$' <(run_output read) ||
      fail "read of the protected disk: $(run_output read | tail -n 4 | tr '\n' ' ')"
    expect_counts read 0 "161 0 0 0 161 161"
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
    grep -q '^status=152$' <(run_output empty_rescue) ||
      fail "rescue of the empty drive: $(run_output empty_rescue | tail -n 4 | tr '\n' ' ')"
    grep -q '^Laufwerk B: nicht bereit$' <(run_output empty_rescue) ||
      fail "no 'Laufwerk B: nicht bereit' in: $(run_output empty_rescue | tail -n 4 | tr '\n' ' ')"
    grep -q '^status=0$' <(run_output empty_rescue_made) &&
      fail "rescue of the empty drive made files: $(run_output empty_rescue_made | tr '\n' ' ')"
    # The resets after the failed reads go to drive 0, as a BIOS reset does.
    expect_counts empty 1 "7 0 0 0 7 7"
    expect_counts empty 0 "0 0 0 7 0 0"
    # The empty drive and the protected disk, then the two users without
    # full access: three runs.
    local runs
    runs=$(grep -c -e '^\[  PASSED  \] 1 test\.' -e '^\[  PASSED  \] 2 tests\.' "$work/serial.txt" || true)
    [[ $runs == 3 ]] || fail "device tests: $runs of 3 runs passed"
    grep -q '^\[  PASSED  \] 2 tests\.' "$work/serial.txt" || fail "the empty and protected drive tests did not both pass"
    grep -q '^\[  FAILED  \]' "$work/serial.txt" &&
      fail "device test failures: $(grep '^\[  FAILED  \]' "$work/serial.txt" | tr '\n' ' ')"
    return 0
  }
}

# A compressed image (made by the tests' encoder from a formatted disk, one
# track side left out) written by trax onto a blank disk on the floppy
# driver's WAY: the disk ends up as the raw image the compressed one stands
# for, the side left out as 0xF6 bytes.
compressed_case() {  # WAY
  compressed_way=$1
  if [[ $compressed_way == raw ]]; then MODULES=floppy-raw; else MODULES=floppy; fi
  setup() {
    fat_disk "$work/source.img" 1440
    "${TRAX_MAKE_COMPRESSED:?}" "$work/source.img" 18 24 "$work/image.cmp" "$work/expected.img" 77
    guest_file "$work/image.cmp" IMAGE.CMP
    head -c $((1440 * 1024)) /dev/zero >"$work/fd0.img"
    floppy 0 "$work/fd0.img"
  }
  guest() {
    guest_helpers
    echo 'run write trax_counted /IMAGE.CMP A:'
  }
  check() {
    grep -q '^status=0$' <(run_output write) || fail "write: $(run_output write | tail -n 4 | tr '\n' ' ')"
    expect_counts write 0 "0 160 160 0 320 320"
    expect_same_bytes "the disk written from the compressed image" "$work/expected.img" "$work/fd0.img"
    cmp -s "$work/source.img" "$work/fd0.img" && fail "the side left out was copied"
    return 0
  }
}
