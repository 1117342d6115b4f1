#!/usr/bin/env bash
# Files that are no usable image, as a user meets them: each failure names
# its file and says why, in traximg's text and JSON (with `reason`), and
# trax keeps its standard output and status and says the same on standard
# error.
set -euo pipefail
TRAX="${TRAX_BIN:?}/trax"
TRAXIMG="${TRAX_BIN}/traximg"
MAKE="${MAKE_COMPRESSED:?}"
export LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
here=$(pwd -P)

"$TRAXIMG" create disk.img 1440 >/dev/null
head -c $((2847 * 512)) /dev/urandom | dd of=disk.img bs=512 seek=33 conv=notrunc status=none
"$MAKE" disk.img 18 24 full.cmp full.raw
: >empty.img
printf 'hallo\n' >six.img
# A text file such as /etc/passwd, of a size that does not depend on the machine.
python3 -c 'import sys; sys.stdout.write(("root:x:0:0:root:/root:/bin/bash\n" * 70)[:2000])' >passwd.img
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 4000)' >pattern.img
head -c 3000 disk.img >cut-fat.img
head -c 12000 disk.img >cut-root.img
head -c 200000 full.cmp >cut.cmp

invalid="Ungültiger Diskettenabzug $here"
# FILE|status|reason|the line that says why
cases=(
  "empty.img|96|empty|$invalid/empty.img: die Datei ist leer."
  "six.img|96|too_short|$invalid/six.img: mit 6 Bytes zu kurz für einen Bootsektor (512 Bytes)."
  "passwd.img|96|not_an_image|$invalid/passwd.img: kein Bootsektor zu finden, die Datei ist kein Diskettenabzug."
  "pattern.img|255|not_an_image|$invalid/pattern.img: kein Bootsektor zu finden, die Datei ist kein Diskettenabzug."
  "cut-fat.img|96|truncated|$invalid/cut-fat.img: nach 3000 Bytes abgeschnitten, mitten in der FAT."
  "cut-root.img|255|truncated|$invalid/cut-root.img: nach 12000 Bytes abgeschnitten, mitten im Stammverzeichnis."
  "cut.cmp|96|truncated|$invalid/cut.cmp: ein komprimierter Abzug, nach 200000 Bytes abgeschnitten."
)

files=()
expected_err=""
for row in "${cases[@]}"; do
  IFS='|' read -r file _ _ line <<<"$row"
  files+=("$file")
  expected_err+=$'\n'"$line"$'\n\n'
done

# All at once: one report each, the status that of the first.
set +e
"$TRAXIMG" info "${files[@]}" >out.txt 2>err.txt
status=$?
set -e
[[ $status == 96 ]] || fail "info: status $status"
[[ "$(cat err.txt; echo .)" == "$expected_err." ]] || fail "info: standard error: $(cat err.txt)"
grep -q "Unbekannter Fehler" err.txt && fail "info: a bare 'Unbekannter Fehler'"

for row in "${cases[@]}"; do
  IFS='|' read -r file want_status reason line <<<"$row"
  set +e
  "$TRAXIMG" info --json "$file" >out.txt 2>err.txt
  status=$?
  set -e
  [[ $status == "$want_status" ]] || fail "info --json $file: status $status"
  [[ $(jq -r .error.reason out.txt) == "$reason" ]] || fail "$file: reason $(cat out.txt)"
  [[ $(jq -r .error.message out.txt) == "$line" ]] || fail "$file: message $(cat out.txt)"

  # trax: its report and status as ever, the cause on standard error.
  blank=$(mktemp -p "$scratch")
  truncate -s 1440K "$blank"
  set +e
  TRAX_DRIVE_A=$blank "$TRAX" "$file" A: </dev/null >out.txt 2>err.txt
  status=$?
  set -e
  [[ $status == "$want_status" ]] || fail "trax $file: status $status"
  [[ $(cat err.txt) == "$line"$'\r' ]] || fail "trax $file: standard error: $(cat err.txt)"
  if [[ $want_status == 96 ]]; then
    grep -q $'^Unbekannter Fehler\r$' out.txt || fail "trax $file: its report changed: $(tail -n 3 out.txt)"
  else
    grep -qF $'Ungültiger Diskettenabzug '"$here/$file"$'\r' out.txt ||
      fail "trax $file: its report changed: $(tail -n 3 out.txt)"
  fi
done

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
