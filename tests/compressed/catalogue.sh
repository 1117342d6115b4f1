#!/usr/bin/env bash
# traximg for scripts and archives: content checksums against the system's
# own tools, the same values for every form of one disk and for the disk
# written from each, JSON Lines read by jq and Python, a folder catalogued
# with a broken image among the rest, convert IMAGE OUT, and every form of
# the command line.
source "$(dirname "$0")/../e2e/copy_lib.bash"

MAKE="${MAKE_COMPRESSED:?}"

# One key of the one JSON line in out.txt.
key() { jq -r "$1" "$scratch/out.txt"; }

# CRC32 from gzip's trailer: an implementation other than traximg's.
crc32_of() {
  gzip -c <"$1" | tail -c 8 | head -c 4 | od -An -tx4 --endian=little | tr -d ' \n'
}

make_disk disk.img 1440
# The first root entry gets code page 437 letters and control bytes.
python3 - <<'PY'
data = bytearray(open("disk.img", "rb").read())
at = 19 * 512
assert data[at + 11] & 0x18 == 0, "the first root entry is a file"
data[at:at + 11] = b"M\x9aLLER\x01\x1bTXT"
open("disk.img", "wb").write(data)
PY
{ head -c 1000 /dev/urandom; cat disk.img; printf 'tail'; } >head.img
"$MAKE" disk.img 18 24 full.cmp full.raw
"$MAKE" disk.img 18 23 part.cmp part.raw 5 100
head -c $((1474560 - 4608)) disk.img >short.img
head -c 20000 /dev/zero >junk.img
cmp -s full.raw disk.img || fail "the fixture: full.cmp does not stand for disk.img"

# The plain raw image: the system's checksums of the file.
run_traximg info --json disk.img
expect_status "info --json disk.img" 0
[[ $(key .disk.sha256) == $(sha256sum <disk.img | cut -d' ' -f1) ]] || fail "sha256: $(key .disk.sha256)"
[[ $(key .disk.sha1) == $(sha1sum <disk.img | cut -d' ' -f1) ]] || fail "sha1: $(key .disk.sha1)"
[[ $(key .disk.md5) == $(md5sum <disk.img | cut -d' ' -f1) ]] || fail "md5: $(key .disk.md5)"
[[ $(key .disk.crc32) == $(crc32_of disk.img) ]] || fail "crc32: $(key .disk.crc32) vs $(crc32_of disk.img)"
[[ $(key .disk.bytes) == 1474560 ]] || fail "bytes: $(key .disk.bytes)"
disk_object=$(jq -c .disk out.txt)
# Names from inside the image as UTF-8, the control bytes kept, escaped.
[[ $(jq -j '.root[0].name' out.txt | od -An -tx1 | tr -d ' \n') == "4dc39c4c4c4552011b2e545854" ]] ||
  fail "name: $(jq -c '.root[0].name' out.txt)"
grep -qF '"name":"MÜLLER\u0001\u001b.TXT"' out.txt || fail "name as written: $(cat out.txt)"
[[ $(jq -r '.root[1].name' out.txt) == RANDOM.BIN ]] || fail "second entry: $(jq -c .root out.txt)"
# Free space as mtools counts it.
free=$(MTOOLS_SKIP_CHECK=1 mdir -i disk.img :: | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' ')
[[ $(key .fat.free_bytes) == "$free" ]] || fail "free bytes: $(key .fat.free_bytes), mdir: $free"

# Every form of the disk, and the disk that trax writes from it: one content.
for image in disk.img head.img full.cmp part.cmp; do
  run_traximg info --json "$image"
  expect_status "info $image" 0
  sum=$(key .disk.sha256)
  case $image in
    part.cmp) [[ $sum == $(sha256sum <part.raw | cut -d' ' -f1) ]] || fail "$image: $sum" ;;
    *) [[ $(jq -c .disk out.txt) == "$disk_object" ]] || fail "$image: $(jq -c .disk out.txt)" ;;
  esac
  blank_disk target.img 1474560
  TRAX_DRIVE_A=target.img run_trax "$image" A:
  expect_status "trax $image A:" 0
  [[ $(sha256sum <target.img | cut -d' ' -f1) == "$sum" ]] || fail "$image: the disk written has other content"
done

rm target.img
# A folder catalogued at once: one object a line, the broken and the short
# image among them; the status is that of the first failure (junk.img, -1).
run_traximg info --json ./*.img ./*.cmp
expect_status "catalogue" 255
[[ $(wc -l <out.txt) == 6 ]] || fail "catalogue: $(wc -l <out.txt) lines"
jq -e . out.txt >/dev/null || fail "catalogue: not JSON Lines"
[[ $(jq -c 'select(.path == "./junk.img") | .error' out.txt) == \
  "{\"code\":65535,\"status\":255,\"message\":\"Ungültiger Diskettenabzug $here/junk.img: kein Bootsektor zu finden, die Datei ist kein Diskettenabzug.\",\"reason\":\"not_an_image\"}" ]] ||
  fail "junk.img: $(grep junk out.txt)"
grep -qxF "Ungültiger Diskettenabzug $here/junk.img: kein Bootsektor zu finden, die Datei ist kein Diskettenabzug." err.txt ||
  fail "junk.img not on stderr: $(cat err.txt)"
[[ $(jq -c 'select(.path == "./short.img") | [.missing_bytes, .disk.sha256]' out.txt) == '[4608,null]' ]] ||
  fail "short.img: $(grep short out.txt)"
dupes=$(jq -s -c '[.[] | select(.disk.sha256 != null)] | group_by(.disk.sha256)
                  | map(select(length > 1) | map(.path)) ' out.txt)
[[ $dupes == '[["./disk.img","./head.img","./full.cmp"]]' ]] || fail "duplicates: $dupes"
# Python's parser, every stable key of a report.
python3 - "$scratch/out.txt" <<'PY' || fail "python's check of the catalogue"
import json, sys
keys = {"path", "format", "header_bytes", "trailing_bytes", "missing_bytes", "compressed",
        "geometry", "boot_sector", "fat", "root", "disk"}
reports = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
for r in reports:
    if "error" in r:
        assert set(r["error"]) == {"code", "status", "message", "reason"}, r
        continue
    assert keys <= set(r), (r["path"], keys - set(r))
    assert set(r["geometry"]) >= {"bytes_per_sector", "sectors_per_track", "heads", "cylinders",
                                  "total_sectors", "track_sides"}
    assert set(r["boot_sector"]) >= {"oem_name", "volume_label", "serial", "fs_type", "media"}
    assert set(r["fat"]) >= {"copies", "identical", "free_bytes"}
    assert set(r["disk"]) >= {"bytes", "crc32", "md5", "sha1", "sha256"}
    for e in r["root"]:
        assert set(e) >= {"name", "attributes", "size", "date", "time"}
by_path = {r["path"]: r for r in reports}
assert by_path["./part.cmp"]["compressed"] == {"revision": 23, "text": "TEST", "stored_track_sides": 158}
assert by_path["./head.img"]["header_bytes"] == 1000 and by_path["./head.img"]["trailing_bytes"] == 4
assert by_path["./full.cmp"]["header_bytes"] == 184
PY

# Standard output holds the reports only, with LF line ends; the failure
# goes to standard error.
run_traximg info disk.img junk.img
expect_status "text with a failure" 255
! grep -q $'\r' out.txt || fail "CR in traximg's output"
grep -qxF "Ungültiger Diskettenabzug $here/junk.img: kein Bootsektor zu finden, die Datei ist kein Diskettenabzug." err.txt ||
  fail "text: stderr: $(cat err.txt)"
! grep -q junk out.txt || fail "the failure on standard output"
spt=$("$TRAXIMG" info disk.img | awk -F': +' '/^Sektoren pro Spur/{print $2}')
[ "$spt" -eq 18 ] || fail "awk on info: '$spt'"
sha=$("$TRAXIMG" info disk.img | awk '/^SHA-256:/{print $2}')
[[ $sha == $(sha256sum <disk.img | cut -d' ' -f1) ]] || fail "text SHA-256: $sha"

# Memory stays small: the content is hashed one track side at a time
# (not measured under the sanitizers, whose shadow memory is far larger).
if [[ ${TRAX_SANITIZED:-OFF} == OFF ]]; then
  /usr/bin/time -f %M -o rss.txt "$TRAXIMG" info --json disk.img full.cmp >/dev/null
  (($(cat rss.txt) < 4096)) || fail "peak resident memory $(cat rss.txt) KiB"
fi

# convert IMAGE OUT: the three kinds into new raw files; OUT never
# overwritten; IMAGE unchanged.
for image in head.img full.cmp part.cmp; do
  before=$(sha256sum <"$image")
  run_traximg convert "$image" "$image.raw"
  expect_status "convert $image" 0
  want=disk.img
  [[ $image == part.cmp ]] && want=part.raw
  cmp -s "$image.raw" "$want" || fail "convert $image: not the disk"
  [[ $(sha256sum <"$image") == "$before" ]] || fail "convert $image: the image changed"
  grep -qxF "$here/$image: in das Rohformat geschrieben nach $here/$image.raw, 160 Spurseiten zu je 9216 Bytes, 1474560 Bytes." out.txt ||
    fail "convert $image said: $(cat out.txt)"
done
expect_absent "convert" "~IMG~HD~.TMP"
printf 'kostbar' >kept.img
run_traximg convert full.cmp kept.img
expect_status "convert onto an existing file" 249
grep -qxF "Die Datei $here/kept.img existiert bereits." err.txt || fail "existing OUT: $(cat err.txt)"
[[ $(cat kept.img) == kostbar ]] || fail "existing OUT: changed"
run_traximg convert short.img short.raw
expect_status "convert a short image" 252
[[ ! -e short.raw ]] || fail "convert a short image: made a file"

# The command line.
run_traximg --version
expect_status "--version" 0
[[ $(cat out.txt) == "traximg 2.0d" ]] || fail "--version: $(cat out.txt)"
run_traximg -V
[[ $status == 0 && $(cat out.txt) == "traximg 2.0d" ]] || fail "-V: $status $(cat out.txt)"
for help in -h --help "info --help" "create -h"; do
  # shellcheck disable=SC2086
  run_traximg $help
  expect_status "$help" 0
  grep -q '^Gebrauch:' out.txt && [[ ! -s err.txt ]] || fail "$help: $(cat out.txt err.txt)"
done
# Options after operands, also where the environment asks for POSIX order.
POSIXLY_CORRECT=1 "$TRAXIMG" info disk.img --json >out.txt 2>err.txt </dev/null ||
  fail "POSIXLY_CORRECT: status $?"
jq -e .disk out.txt >/dev/null || fail "POSIXLY_CORRECT: $(cat out.txt err.txt)"
cp disk.img ./--json
run_traximg info -- --json
expect_status "info -- --json" 0
grep -qxF "Diskettenabzug:     $here/--json" out.txt || fail "info -- --json: $(head -2 out.txt)"
while IFS='|' read -r words what; do
  # shellcheck disable=SC2086
  run_traximg $words
  expect_status "'$words'" 220
  # The size list grows with the container's table: only its start is fixed.
  [[ $(head -n 1 err.txt) == "traximg: $what"* ]] || fail "'$words': $(head -n 1 err.txt)"
  [[ $(sed -n 2p err.txt) == Gebrauch:* ]] || fail "'$words': no usage on stderr"
  [[ ! -s out.txt ]] || fail "'$words': standard output: $(cat out.txt)"
done <<'LIST'
|kein Befehl angegeben
--|kein Befehl angegeben
frob x.img|unbekannter Befehl "frob"
--frob|unbekannte Option --frob
info|info: kein Abzug angegeben
info --json|info: kein Abzug angegeben
info --jason disk.img|unbekannte Option --jason
info -x disk.img|unbekannte Option -x
info --json=1 disk.img|Option --json nimmt keinen Wert an
convert a b c|convert: zu viele Operanden
create n360.img 1000|create: einen Diskettenabzug mit 1000 KB gibt es nicht; möglich sind 
LIST
[[ ! -e n360.img ]] || fail "create with a size it cannot make made a file"

finish
