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

finish
