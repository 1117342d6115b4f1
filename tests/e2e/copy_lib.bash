# Shared by the copy scripts: a scratch folder, emulated disks, expected
# transcripts and checks that say what differed.
set -euo pipefail

TRAX="${TRAX_BIN:?TRAX_BIN must name the build folder}/trax"
TRAXIMG="${TRAX_BIN}/traximg"
export LC_ALL=C.UTF-8
failures=0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
here=$(pwd -P)

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# A formatted FAT12 floppy of SIZE KiB with a few files on it.
make_disk() {  # FILE SIZE_KIB [mkfs options...]
  local file=$1 size=$2
  shift 2
  mkfs.fat -C "$@" "$file" "$size" >/dev/null
  printf 'Hallo, Diskette %s\r\n' "$size" >"$scratch/readme.txt"
  head -c 30000 /dev/urandom >"$scratch/random.bin"
  MTOOLS_SKIP_CHECK=1 mcopy -i "$file" "$scratch/readme.txt" "$scratch/random.bin" ::/
  rm -f "$scratch/readme.txt" "$scratch/random.bin"
}

# A blank (all zero) disk of SIZE bytes.
blank_disk() {  # FILE BYTES
  head -c "$2" /dev/zero >"$1"
}

# Stores a little-endian 16-bit VALUE at byte OFFSET of FILE.
poke16() {  # FILE OFFSET VALUE
  printf "\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $(($3 >> 8)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Runs trax with stdin from /dev/null; stdout into out.txt, status into $status.
run_trax() {
  set +e
  "$TRAX" "$@" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt"
  status=$?
  set -e
}

run_traximg() {
  set +e
  "$TRAXIMG" "$@" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt"
  status=$?
  set -e
}

# The banner: six lines, of which the version line and the reading hint are
# fixed texts; the maker's notice and contact line are not checked here.
strip_banner() {  # FILE -> the output after the banner, on stdout
  local file=$1
  local line3 line5
  line3=$(sed -n 3p "$file")
  line5=$(sed -n 5p "$file")
  [[ $line3 == "TRAX  Version 2.0d"* ]] || fail "banner line 3 is '$line3'"
  [[ $line5 == $'*** Bitte die Dokumentationsdatei lesen.\r' ]] || fail "banner line 5 is '$line5'"
  tail -n +7 "$file"
}

expect_status() {  # WHAT EXPECTED
  [[ $status == "$2" ]] || fail "$1: exit status $status, expected $2 (stderr: $(cat "$scratch/err.txt"))"
}

# Compares the output after the banner with the expected bytes.
expect_transcript() {  # WHAT EXPECTED_FILE
  strip_banner "$scratch/out.txt" >"$scratch/actual.txt"
  if ! cmp -s "$scratch/actual.txt" "$2"; then
    fail "$1: transcript differs"
    diff <(od -c "$2") <(od -c "$scratch/actual.txt") | head -20 >&2 || true
  fi
}

# Compares what trax wrote on standard error with the expected lines.
expect_errors() {  # WHAT EXPECTED_LINES
  local actual
  actual=$(cat "$scratch/err.txt")
  [[ $actual == "$2" ]] || fail "$1: standard error is '$actual', expected '$2'"
}

expect_same_file() {  # WHAT A B
  cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"
}

expect_size() {  # WHAT FILE BYTES
  local size
  size=$(stat -c %s "$2")
  [[ $size == "$3" ]] || fail "$1: $2 holds $size bytes, expected $3"
}

expect_absent() {  # WHAT FILE
  [[ ! -e $2 ]] || fail "$1: $2 exists"
}

bs23=$(printf '\b%.0s' {1..23})

# The progress texts of SIDES track sides, each behind 23 backspaces; with
# one head, side i is cylinder i of head 0.
progress() {  # SIDES [HEADS]
  local i
  for ((i = 0; i < $1; i++)); do
    if [[ ${2:-2} == 1 ]]; then
      printf '%sSeite:%3d  , Spur:%4d ' "$bs23" 0 "$i"
    else
      printf '%sSeite:%3d  , Spur:%4d ' "$bs23" $((i % 2)) $((i / 2))
    fi
  done
}

geometry() {  # TRACKS SPT SIDES
  printf '   *** Spuren:              %3d\r\n' "$1"
  printf '   *** Sektoren pro Spur:   %3d\r\n' "$2"
  printf '   *** Seiten:              %3d\r\n' "$3"
}

header() {  # FROM TO DRIVE
  printf '%s   ->   %s\r\n\r\n\r\n' "$1" "$2"
  printf 'Legen Sie bitte eine formatierte Diskette in das Laufwerk %s\r\n' "$3"
  printf 'und drücken Sie <ENTER>:\r\n\r\n'
}

completion() {
  printf '%sWiederherstellung abgeschlossen.\r\n\r\n' "$bs23"
}

drive_failure() {  # TEXT DRIVE
  printf '\r\n\r\n%s%s\r\n\r\n\r\n' "$1" "$2"
}

fatal_report() {  # TEXT (with the name already in place)
  printf '\r\n%s\r\n\r\n' "$1"
}

# Expected transcript of a complete disk-to-image copy.
disk_to_image_transcript() {  # DRIVE FULL_PATH TRACKS SPT SIDES TRACK_SIDES
  header "$1" "$2" "$1"
  geometry "$3" "$4" "$5"
  printf '\r\n\r\n'
  progress "$6" "$5"
  completion
}

# Expected transcript of a complete image-to-disk copy.
image_to_disk_transcript() {  # FULL_PATH DRIVE TRACKS SPT SIDES TRACK_SIDES
  header "$1" "$2" "$2"
  geometry "$3" "$4" "$5"
  printf '\r\n'
  printf ' Seite:  0  , Spur:   0 '
  progress "$6" "$5"
  completion
}
