#!/usr/bin/env bash
# New images from `traximg create`: every size is read and written by mtools,
# shown by `traximg info`, and left as made; an existing file is never
# touched; a full disk leaves the partial image and says so; dosfstools'
# checker finds nothing wrong with any size.
set -euo pipefail

TRAXIMG="${TRAX_BIN:?TRAX_BIN must name the build folder}/traximg"
export LC_ALL=C.UTF-8
# mtools' strictness checks would refuse nothing here, but a check added in
# a later version must not make this test about that version.
export MTOOLS_SKIP_CHECK=1
failures=0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs traximg; stdout into out.txt, stderr into err.txt, status into $status.
run_traximg() {
  set +e
  "$TRAXIMG" "$@" </dev/null >out.txt 2>err.txt
  status=$?
  set -e
}

expect_status() {  # WHAT EXPECTED
  [[ $status == "$2" ]] || fail "$1: exit status $status, expected $2 ($(head -c 300 out.txt))"
}

expect_output() {  # WHAT TEXT: a line of out.txt is exactly TEXT
  grep -qxF -- "$2" out.txt || fail "$1: no line '$2' in: $(cat out.txt)"
}

expect_error() {  # WHAT TEXT: a line of err.txt is exactly TEXT
  grep -qxF -- "$2" err.txt || fail "$1: no line '$2' on standard error: $(cat err.txt)"
}

# size sectors-per-track cylinders sectors-per-FAT root-entries heads sectors-per-cluster
sizes="
160 8 40 1 64 1 1      180 9 40 2 64 1 1      320 8 40 1 112 2 2     360 9 40 2 112 2 2
720 9 80 5 112 2 1     729 9 81 5 112 2 1     738 9 82 5 112 2 1     747 9 83 5 112 2 1
756 9 84 5 112 2 1     800 10 80 5 112 2 1    810 10 81 5 112 2 1    820 10 82 5 112 2 1
830 10 83 5 112 2 1    840 10 84 5 112 2 1    1200 15 80 7 224 2 1   1215 15 81 8 224 2 1
1230 15 82 8 224 2 1   1245 15 83 8 224 2 1   1260 15 84 8 224 2 1   1360 17 80 8 224 2 1
1377 17 81 8 224 2 1   1394 17 82 9 224 2 1   1411 17 83 9 224 2 1   1428 17 84 9 224 2 1
1440 18 80 9 224 2 1   1458 18 81 9 224 2 1   1476 18 82 9 224 2 1   1494 18 83 9 224 2 1
1512 18 84 9 224 2 1   1600 20 80 10 224 2 1  1620 20 81 10 224 2 1  1640 20 82 10 224 2 1
1660 20 83 10 224 2 1  1680 21 80 10 224 2 1  1701 21 81 10 224 2 1  1722 21 82 10 224 2 1
1743 21 83 11 224 2 1  1764 21 84 11 224 2 1  2880 36 80 9 240 2 2
"

head -c 70000 /dev/urandom >random.bin
printf 'Hallo, neue Diskette\r\n' >readme.txt

check_size() {  # SIZE SPT CYL FAT ROOT HEADS CLUSTER
  local kb=$1 spt=$2 cyl=$3 fat=$4 root=$5 heads=$6 cluster=$7 img="new$1.img" what="$1 KB"
  local sectors=$((spt * cyl * heads))
  run_traximg create "$img" "$kb"
  expect_status "$what: create" 0
  expect_output "$what: create" "Neuer Diskettenabzug $scratch/$img: $kb KB, $cyl Spuren, $heads Seiten, $spt Sektoren pro Spur."
  [[ $(stat -c %s "$img") == $((kb * 1024)) ]] || fail "$what: file of $(stat -c %s "$img") bytes"
  cp "$img" made.img

  # The archivist's first check finds nothing, and changes nothing.
  if ! fsck.fat -n "$img" >fsck.txt 2>&1; then
    fail "$what: fsck.fat -n: $(cat fsck.txt)"
  fi
  grep -qiE "corrupt|fix|wrong|bad" fsck.txt && fail "$what: fsck.fat -n: $(cat fsck.txt)"
  cmp -s "$img" made.img || fail "$what: fsck.fat -n changed the image"

  # mtools reads the geometry from the boot sector, the label from the root.
  if minfo -i "$img" :: >info.txt 2>&1; then
    for want in "sectors per track: $spt" "heads: $heads" "small size: $sectors sectors" \
                "cluster size: $cluster sectors" \
                "sectors per fat: $fat" "max available root directory slots: $root" \
                "disk label=\"IMG 2_0D   \"" "disk type=\"FAT12   \""; do
      grep -qF -- "$want" info.txt || fail "$what: minfo lacks '$want': $(cat info.txt)"
    done
  else
    fail "$what: minfo failed: $(cat info.txt)"
  fi
  local data_bytes=$(((sectors - 1 - 2 * fat - root / 16) / cluster * cluster * 512))
  if mdir -i "$img" :: >dir.txt 2>&1; then
    grep -qF "Volume in drive : is IMG 2_0D" dir.txt || fail "$what: mdir shows no label: $(cat dir.txt)"
    grep -qF "No files" dir.txt || fail "$what: mdir shows files: $(cat dir.txt)"
    # mdir groups thousands with blanks.
    local free
    free=$(sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' dir.txt | tr -d ' ')
    [[ $free == "$data_bytes" ]] || fail "$what: mdir says $free bytes free, expected $data_bytes"
  else
    fail "$what: mdir failed: $(cat dir.txt)"
  fi

  # Written by mtools, then read back by mtools and by the container.
  if mcopy -i "$img" random.bin readme.txt ::/ 2>err.txt; then
    rm -f back.bin back.txt
    mcopy -i "$img" ::/RANDOM.BIN back.bin && mcopy -i "$img" ::/README.TXT back.txt ||
      fail "$what: mcopy out failed"
    cmp -s random.bin back.bin || fail "$what: RANDOM.BIN came back changed"
    cmp -s readme.txt back.txt || fail "$what: README.TXT came back changed"
  else
    fail "$what: mcopy in failed: $(cat err.txt)"
  fi
  run_traximg info "$img"
  expect_status "$what: info after mcopy" 0
  grep -qF "RANDOM  BIN" out.txt || grep -qF "RANDOM.BIN" out.txt ||
    fail "$what: info does not list RANDOM.BIN: $(cat out.txt)"

  # info on the image as made: geometry and the label entry.
  run_traximg info made.img
  expect_status "$what: info" 0
  local label value want
  while IFS='|' read -r label value; do
    want=$(printf '%-20s%s' "$label" "$value")
    grep -qxF -- "$want" out.txt || fail "$what: info lacks '$want': $(cat out.txt)"
  done <<EOF
Format:|Rohformat
Spuren:|$cyl
Seiten:|$heads
Sektoren pro Spur:|$spt
Sektoren:|$sectors
Spurseiten:|$((cyl * heads)) zu je $((spt * 512)) Bytes
Stammverzeichnis:|$root Einträge, davon 1 belegt
EOF
  grep -qE "IMG 2_0D +---V-- +0  $(date +%d.%m.%Y)" out.txt ||
    fail "$what: info shows no label entry of today: $(cat out.txt)"
  rm -f "$img" made.img
}

set -- $sizes
count=0
while (($# >= 7)); do
  check_size "$1" "$2" "$3" "$4" "$5" "$6" "$7"
  count=$((count + 1))
  shift 7
done
((count == 39)) || fail "checked $count sizes, expected 39"

# Left out, SIZE is 1440; a size not in the table is a wrong command line
# that lists the sizes made, and makes nothing.
run_traximg create default.img
expect_status "no size" 0
[[ $(stat -c %s default.img) == 1474560 ]] || fail "no size: not 1440 KB"
for size in 1000 0 1441 99999; do
  run_traximg create odd.img "$size"
  expect_status "size $size" 220
  [[ ! -e odd.img ]] || fail "size $size: a file was made"
  [[ ! -s out.txt ]] || fail "size $size: standard output: $(cat out.txt)"
  first=$(head -n 1 err.txt)
  [[ $first == "traximg: create: einen Diskettenabzug mit $size KB gibt es nicht; möglich sind "* ]] ||
    fail "size $size: standard error begins: $first"
  set -- $sizes
  while (($# >= 7)); do
    [[ " ${first##*möglich sind } " == *" $1 "* ]] || fail "size $size: $1 not listed: $first"
    shift 7
  done
done

# SIZE is a plain decimal number; anything else is a usage error and makes nothing.
for size in 720k 0x2D0 -720 "" 1.44; do
  run_traximg create bad.img "$size"
  expect_status "size '$size'" 220
  [[ ! -e bad.img ]] || fail "size '$size': a file was made"
done

# Never overwrites: not a file, not a link's target.
printf 'kostbar' >precious.img
run_traximg create precious.img 720
expect_status "existing file" 249
expect_error "existing file" "Die Datei $scratch/precious.img existiert bereits."
[[ $(cat precious.img) == kostbar ]] || fail "existing file: changed"
ln -s precious.img link.img
run_traximg create link.img
expect_status "symbolic link" 249
[[ $(cat precious.img) == kostbar ]] || fail "symbolic link: target changed"
ln -s nowhere.img dangling.img
run_traximg create dangling.img
[[ $status != 0 ]] || fail "dangling link: accepted"
[[ ! -e nowhere.img ]] || fail "dangling link: its target was made"

# A full disk: the partial image stays, and the message says what happened.
set +e
(ulimit -f 100 && exec "$TRAXIMG" create full.img 1440) </dev/null >out.txt 2>err.txt
status=$?
set -e
expect_status "full disk" 251
expect_error "full disk" "Der Diskettenabzug $scratch/full.img ist unvollständig; die Datei bleibt so erhalten."
expect_error "full disk" "Fehler beim Schreiben in den Diskettenabzug $scratch/full.img"
[[ $(stat -c %s full.img) == 102400 ]] || fail "full disk: $(stat -c %s full.img) bytes kept"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
