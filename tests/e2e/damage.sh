#!/usr/bin/env bash
# traximg damage: the owners of unread sectors against Sleuth Kit on mtools
# fixtures (damage_oracle.py), and the command's refusals.
source "$(dirname "$0")/copy_lib.bash"
for tool in ifind fls istat mformat; do
  command -v "$tool" >/dev/null || { echo "missing $tool (.ci/packages.d/rescue, create)" >&2; exit 1; }
done

python3 "$(dirname "${BASH_SOURCE[0]}")/damage_oracle.py" || fail "the comparison with Sleuth Kit"

make_disk good.img 1440
run_traximg damage good.img
expect_status "an image without markers" 0
grep -qx 'Karte:              keine; unlesbar sind die Sektoren mit ihrer Markierung' out.txt ||
  fail "no map: $(head -n 2 out.txt)"
grep -qx '0 Sektoren unlesbar, 0 Dateien betroffen, 0 Bytes verloren.' out.txt || fail "good: $(cat out.txt)"
printf '0 +\n0 0x168000 +\n' >good.img.map
run_traximg damage --json good.img
expect_status "an image read whole" 0
[[ $(jq -c '[.map, .source, .sectors, .unread, .files, .fat.usable]' out.txt) == '["good.img.map","map",{"total":2880,"unread":0,"data_errors":0},[],[],true]' ]] ||
  fail "read whole: $(cat out.txt)"

# A map that is not one, a map or image that is not there: refused, named.
echo 'kein Inhalt' >bad.map
run_traximg damage --map bad.map good.img
[[ $status == 255 ]] || fail "not a map: status $status"
grep -qF "traximg: damage: $here/bad.map: keine Karte (Zeile 1: " err.txt || fail "not a map: $(cat err.txt)"
run_traximg damage --map missing.map good.img
[[ $status == 2 ]] || fail "missing map: status $status"
grep -qF "$here/missing.map" err.txt || fail "missing map: $(cat err.txt)"
run_traximg damage missing.img
[[ $status == 2 ]] || fail "missing image: status $status"
run_traximg damage --map good.img good.img
expect_status "the map named as the image" 220
run_traximg damage
expect_status "no image" 220

# A file that is no image and holds no markers is refused as the container
# refuses it; with sector 0 unread it is read as a raw image.
head -c 737280 /dev/zero >zeros.img
run_traximg damage zeros.img
[[ $status == 255 ]] || fail "no image: status $status ($(cat err.txt))"
printf '0 -\n0 0x200 -\n0x200 0xB3E00 +\n' >zeros.img.map
run_traximg damage --json zeros.img
expect_status "sector 0 unread" 100
[[ $(jq -c '[.boot_sector_readable, .layout.source, .layout.sectors_per_cluster, .unread[0].area]' out.txt) == '[false,"standard_format",2,"boot"]' ]] ||
  fail "boot sector unread: $(cat out.txt)"

# The markers alone, the boot sector among them: a rescue with --size of a
# practice disk whose sector 0 is bad, then the image without its map.
make_disk practice-fat.img 1440
owner_of() { jq -r --argjson s "$1" '.unread[] | select(.sector == $s) | "\(.kind) \(.owner)"' "$2"; }
TRAX_DRIVE_A=$scratch/practice-fat.img TRAX_DRIVE_A_BAD=0,20,40 run_traximg rescue --size 1440 A: bootless.img
expect_status "rescue of a disk without its boot sector" 100
rm bootless.img.map
run_traximg damage --json bootless.img
expect_status "markers, the boot sector's among them" 100
cp out.txt markers.json
[[ $(jq -c '[.source, .boot_sector_readable, .layout.source, [.unread[].sector]]' markers.json) == '["markers",false,"standard_format",[0,20,40]]' ]] ||
  fail "markers without a boot sector: $(cat markers.json)"
[[ $(owner_of 40 markers.json) == "file /random.bin" ]] || fail "markers: sector 40 is $(owner_of 40 markers.json)"

# A compressed image of the rescued disk: the same sectors and owners.
make_compressed=$TRAX_BIN/tests/compressed/make_compressed
TRAX_DRIVE_A=$scratch/practice-fat.img TRAX_DRIVE_A_BAD=20,40 run_traximg rescue A: plain-rescue.img
rm plain-rescue.img.map
"$make_compressed" plain-rescue.img 18 24 plain.cmp plain.expected >/dev/null
run_traximg damage --json plain-rescue.img
cp out.txt raw.json
run_traximg damage --json plain.cmp
expect_status "a compressed image" 100
[[ $(jq -c '[.unread, .files]' out.txt) == "$(jq -c '[.unread, .files]' raw.json)" ]] ||
  fail "compressed and raw differ: $(jq -c .unread out.txt) / $(jq -c .unread raw.json)"
[[ $(owner_of 40 out.txt) == "file /random.bin" ]] || fail "compressed: sector 40 is $(owner_of 40 out.txt)"

finish
