#!/usr/bin/env bash
# traximg ingest on emulated disks swapped between the lines of standard
# input: a box of four disks (one put in twice, two of them practice disks
# with bad sectors) killed at random moments and run again until it ends,
# once as a plain folder and once as a bag. Every figure of the sidecars is
# checked against other tools: sha256sum, md5sum, sha1sum, Python's CRC-32,
# info --json, mtools' listing, and a checker of the BagIt rules.
source "$(dirname "$0")/copy_lib.bash"
for tool in python3 jq mdir; do
  command -v "$tool" >/dev/null || { echo "missing $tool (.ci/packages.d)" >&2; exit 1; }
done
bag_check="${TRAX_SOURCE_DIR:?}/tests/e2e/bagit_check.py"
export MTOOLS_SKIP_CHECK=1

make_disk d1.img 1440 -n DISK1
mkdir -p sub && printf 'x\n' >sub/a.txt && printf 'lang\n' >long.txt
mcopy -i d1.img long.txt "::Ein langer Name.txt"
mcopy -s -i d1.img sub ::SUB
make_disk d2.img 720 -n DISK2
make_disk d3.img 1440 -n DISK3
tray=(d1.img d2.img d1.img d3.img)  # the first disk put in twice
export TRAX_DRIVE_A=$scratch/drive.img
# Only the 1.44 MB disks reach these: 2000 is bad for good, 2001 reads on
# its third attempt.
export TRAX_DRIVE_A_BAD=2000,2001:2

put_in() { cp "$1" drive.new && mv drive.new drive.img; }
sidecars() { find "$1" -maxdepth 1 -name '*.json' | wc -l; }

# One run of `ingest OPTIONS A: FOLDER`, fed as an operator would from what
# the folder holds: the disk it needs is in the drive, and each later disk
# goes in (and its line is sent) once the one before has its sidecar. With
# KILL, the run is killed (SIGKILL) after that many seconds.
run_box() {  # FOLDER PAYLOAD KILL OPTIONS...
  local folder=$1 payload=$2 kill=$3
  shift 3
  mkdir -p "$payload"
  local finished begun=0
  finished=$(sidecars "$payload")
  [[ -e $payload/$(basename "$folder")-$(printf %04d $((finished + 1))).img.map ]] && begun=1
  ((finished < ${#tray[@]})) && put_in "${tray[finished]}"
  rm -f feed && mkfifo feed
  "$TRAXIMG" ingest "$@" A: "$folder" <feed >>"$folder.out" 2>>"$folder.err" &
  local pid=$!
  (
    exec 3>feed
    for ((i = finished + begun; i < ${#tray[@]}; i++)); do
      while (($(sidecars "$payload") < i)); do
        kill -0 "$pid" 2>/dev/null || exit 0
        sleep 0.02
      done
      put_in "${tray[i]}"
      echo >&3 || exit 0
    done
  ) &
  local feeder=$!
  if [[ -n $kill ]]; then
    sleep "$kill"
    kill -9 "$pid" 2>/dev/null || true
  fi
  set +e
  wait "$pid" 2>/dev/null  # no "Killed" notice
  status=$?
  kill "$feeder" 2>/dev/null
  wait "$feeder" 2>/dev/null
  set -e
}

# Killed at random moments, then once to the end.
box_killed_and_resumed() {  # FOLDER PAYLOAD OPTIONS...
  local folder=$1 payload=$2
  shift 2
  # The kills must fall inside the box: a run that ends before its kill time
  # cannot be killed again, and kills that all come before the first disk is
  # done test nothing of the resume. The kill window (in milliseconds) is
  # narrowed when the box outran it and widened when no disk was done, and
  # the box begun afresh, so the box checked has been killed at least twice
  # with at least one disk in its catalogue, on a fast machine and under
  # the sanitizers alike.
  local attempt window=50
  for attempt in $(seq 1 20); do
    rm -rf "$folder" "$folder.out" "$folder.err"
    kills=0
    for round in $(seq 1 40); do
      run_box "$folder" "$payload" "$(printf '0.%03d' $((RANDOM % window)))" "$@"
      ((status == 137)) && kills=$((kills + 1))
      ((status != 137)) && break
      ((kills >= 3)) && break
    done
    if ((kills < 2)); then
      window=$((window > 20 ? window / 2 : 10))
    elif [[ ! -e $folder/catalogue.jsonl ]]; then
      window=$((window < 500 ? window * 2 : 999))
    else
      break
    fi
  done
  ((kills >= 2)) || fail "$folder: the box was killed only $kills times in $attempt attempts"
  echo "$folder: killed $kills times in $round runs (window $window ms, attempt $attempt)"
  [[ -e $folder/catalogue.jsonl ]] || fail "$folder: no catalogue after $kills kills in $attempt attempts"
  run_box "$folder" "$payload" "" "$@"
  # The status tells of this run's disks: 100 when one of them has a bad
  # sector, 0 when the last run had only the 720 KB disk left.
  [[ $status == 100 || $status == 0 ]] || fail "$folder: status $status: $(tail -n 3 "$folder.err")"
}

# What the box must hold, checked with other tools than traximg.
check_box() {  # FOLDER PAYLOAD
  local folder=$1 payload=$2 prefix
  prefix=$(basename "$folder")
  local catalogue=$folder/catalogue.jsonl
  [[ $(jq -s 'map(.disk.number) == [1, 2, 3, 4]' "$catalogue") == true ]] ||
    fail "$folder: catalogue numbers $(jq -c -s 'map(.disk.number)' "$catalogue")"
  [[ $(wc -l <"$catalogue") == 4 ]] || fail "$folder: $(wc -l <"$catalogue") catalogue lines"
  [[ -e $payload/$prefix-0005.img || -e $payload/$prefix-0005.json ]] && fail "$folder: a fifth disk"
  for n in 1 2 3 4; do
    local stem disk side
    stem=$payload/$prefix-000$n
    disk=${tray[n - 1]}
    side=$stem.json
    [[ $(jq -c . "$side") == "$(sed -n "${n}p" "$catalogue" | jq -c .)" ]] ||
      fail "$stem: the catalogue line is not the sidecar: $(diff <(jq . "$side") <(sed -n "${n}p" "$catalogue" | jq .))"
    [[ $(jq -r .disk.sha256 "$side") == "$(sha256sum <"$stem.img" | cut -d' ' -f1)" ]] ||
      fail "$stem: sha256"
    [[ $(jq -r .disk.md5 "$side") == "$(md5sum <"$stem.img" | cut -d' ' -f1)" ]] || fail "$stem: md5"
    [[ $(jq -r .disk.sha1 "$side") == "$(sha1sum <"$stem.img" | cut -d' ' -f1)" ]] || fail "$stem: sha1"
    [[ $(jq -r .disk.crc32 "$side") == "$(python3 -c 'import sys, zlib
print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$stem.img")" ]] || fail "$stem: crc32"
    [[ $(jq .disk.bytes "$side") == "$(stat -c %s "$stem.img")" ]] || fail "$stem: bytes"
    # The image is the disk, but for the sector the practice disk never gives.
    local want_unread='[]'
    [[ $(stat -c %s "$disk") == 1474560 ]] && want_unread='[2000]'
    [[ $(jq -c .rescue.unread "$side") == "$want_unread" ]] ||
      fail "$stem: unread $(jq -c .rescue.unread "$side"), want $want_unread"
    local differing
    differing=$(cmp -l "$disk" "$stem.img" | awk '$1 <= 2000*512 || $1 > 2001*512' | wc -l || true)
    [[ $differing == 0 ]] || fail "$stem: $differing bytes differ from the disk outside sector 2000"
    grep -q 'UNREAD SECTOR' "$stem.img" || [[ $want_unread == '[]' ]] ||
      fail "$stem: no marker for the unread sector"
    # Geometry and boot sector in the words of info --json.
    local info
    info=$("$TRAXIMG" info --json "$stem.img" </dev/null)
    [[ $(jq -c .geometry <<<"$info") == "$(jq -c .disk.geometry "$side")" ]] ||
      fail "$stem: geometry $(jq -c .disk.geometry "$side") against info $(jq -c .geometry <<<"$info")"
    [[ $(jq -c .boot_sector <<<"$info") == "$(jq -c .boot_sector "$side")" ]] ||
      fail "$stem: boot sector against info --json"
    # The damage as `damage --json` reports it from the image and its map.
    [[ $(jq -c .damage "$side") == "$("$TRAXIMG" damage --json --map "$scratch/$stem.img.map" "$scratch/$stem.img" </dev/null)" ]] ||
      fail "$stem: damage $(jq -c .damage "$side")"
    # Every file and folder as mtools lists them (folders end in /).
    [[ $(jq -r '.files[].path' "$side" | sort) == "$(mdir -i "$stem.img" -/ -b :: | sed 's|^::||; s|/$||' | sort)" ]] ||
      fail "$stem: files $(jq -c '[.files[].path]' "$side") against mdir: $(mdir -i "$stem.img" -/ -b ::)"
    [[ $(jq -r .drive.kind "$side") == emulated && $(jq -r .drive.path "$side") == "$TRAX_DRIVE_A" ]] ||
      fail "$stem: drive $(jq -c .drive "$side")"
    [[ $(jq -r .started "$side") =~ ^20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]Z$ ]] ||
      fail "$stem: started $(jq -r .started "$side")"
  done
  [[ $(jq -s -c 'map(.duplicate_of)' "$catalogue") == '[null,null,1,null]' ]] ||
    fail "$folder: duplicate_of $(jq -s -c 'map(.duplicate_of)' "$catalogue")"
  [[ $(jq -r '.files[] | select(.path == "/SUB/a.txt") | "\(.size) \(.attributes)"' "$payload/$prefix-0001.json") == "2 A" ]] ||
    fail "$folder: /SUB/a.txt in $(jq -c .files "$payload/$prefix-0001.json")"
}

# A plain folder.
box_killed_and_resumed box box
check_box box box
grep -q 'Sektor 0 dieser Diskette gleicht dem der Diskette' box.out &&
  fail "box: the disk put in again was taken for one left in the drive"

# A torn last line: dropped and written again, whole.
cp box/catalogue.jsonl whole.jsonl
truncate -s -25 box/catalogue.jsonl
run_box box box ""
cmp -s whole.jsonl box/catalogue.jsonl || fail "box: the torn line was not written again whole"

# A bag, killed and resumed the same way, valid at the end.
box_killed_and_resumed bag bag/data --bagit --note "Kasten 7, Regal 3"
check_box bag bag/data
if ! report=$(python3 "$bag_check" bag); then
  fail "bag: $report"
fi
grep -qx 'Internal-Sender-Description: Kasten 7, Regal 3' bag/bag-info.txt ||
  fail "bag: bag-info.txt $(cat bag/bag-info.txt)"
grep -qx 'Bag-Software-Agent: traximg [0-9].*' bag/bag-info.txt || fail "bag: no software agent"
grep -q ' catalogue.jsonl$' bag/tagmanifest-sha256.txt || fail "bag: the catalogue is no tag file"
# The checker sees what is wrong: a changed payload byte, a file not listed.
cp -r bag broken
printf 'x' | dd of=broken/data/bag-0002.img bs=1 seek=7000 conv=notrunc status=none
printf 'y' >broken/data/extra.txt
report=$(python3 "$bag_check" broken) && fail "checker: a broken bag passed"
grep -q "checksum of 'data/bag-0002.img' is wrong" <<<"$report" ||
  fail "checker: a changed payload file went unseen: $report"
grep -q "payload file 'data/extra.txt' not listed" <<<"$report" ||
  fail "checker: a file not listed went unseen: $report"
grep -q "Payload-Oxum" <<<"$report" || fail "checker: a wrong Payload-Oxum went unseen: $report"

# A folder is a bag from its first disk on, or never.
run_traximg ingest --bagit A: box
expect_status "ingest --bagit on a plain folder" 220
run_traximg ingest A: bag
expect_status "ingest without --bagit on a bag" 220

# A disk that cannot be read (its boot sector unreadable without --size)
# is recorded with its failure; the box goes on.
put_in d2.img
printf '\n' | TRAX_DRIVE_A_BAD=0 "$TRAXIMG" ingest A: failed >out.txt 2>err.txt && status=0 || status=$?
[[ $status == 100 ]] || fail "failed disk: status $status"
[[ $(jq -c .error failed/failed-0001.json) == '{"code":100,"status":100,"message":"Der Bootsektor ist nicht lesbar auf Laufwerk A:"}' ]] ||
  fail "failed disk: $(jq -c .error failed/failed-0001.json)"

# --second-read on a disk that reads alike twice: nothing unstable.
put_in d2.img
printf '\n' | "$TRAXIMG" ingest --second-read A: twice >out.txt 2>err.txt || true
[[ $(jq -c .second_read twice/twice-0001.json) == '{"unstable":[]}' ]] ||
  fail "second read: $(jq -c .second_read twice/twice-0001.json)"
finish
