#!/usr/bin/env bash
# The program as a user starts it: banner and usage bytes, exit statuses,
# and standard output that cannot be written.
set -uo pipefail
trax="${TRAX_BIN:?}/trax"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Lines as the program writes them: each ends with CR LF.
crlf() { sed 's/$/\r/'; }

crlf >"$tmp/banner" <<'TEXT'


TRAX  Version 2.0d  (c) 2026 die TRAX-Entwickler
*** Fehlerberichte und Fragen: siehe README.md im Quelltext von TRAX
*** Bitte die Dokumentationsdatei lesen.

TEXT
{
  cat "$tmp/banner"
  crlf <<'TEXT'

Gebrauch:    TRAX.EXE <Quelle> <Ziel>

Beispiele:
   TRAX.EXE A: TEST.IMG        zieht A: in die Datei TEST.IMG ab
   TRAX.EXE TEST.IMG A:        schreibt den Inhalt von TEST.IMG nach A:


TEXT
} >"$tmp/usage"

# expect STATUS EXPECTED_FILE ARGS...: stdout byte for byte, the exit status,
# and nothing on standard error.
expect() {
  local status=$1 expected=$2
  shift 2
  "$trax" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  local got=$?
  [ "$got" -eq "$status" ] || fail "trax $*: status $got, expected $status"
  cmp -s "$tmp/out" "$expected" || {
    fail "trax $*: output differs"
    cmp "$tmp/out" "$expected" >&2
  }
  [ ! -s "$tmp/err" ] || fail "trax $*: wrote to standard error: $(cat "$tmp/err")"
}

expect 220 "$tmp/usage"
expect 220 "$tmp/usage" TEST.IMG
expect 220 "$tmp/usage" A:
# A destination that is no drive: the usage, one line on standard error,
# and the image is not opened (NOPE.IMG does not exist).
not_a_drive() {  # IMAGE DESTINATION [MORE...]
  "$trax" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  local got=$?
  [ "$got" -eq 220 ] || fail "trax $*: status $got, expected 220"
  cmp -s "$tmp/out" "$tmp/usage" || fail "trax $*: not the usage: $(head -c 300 "$tmp/out")"
  [[ $(cat "$tmp/err") == "Das Ziel $2 ist kein Laufwerk (A: oder B:); ein Diskettenabzug wird mit cp kopiert."$'\r' ]] ||
    fail "trax $*: standard error: $(cat "$tmp/err")"
}
for destination in C: c: backup.img AB /dev/sdz "" "B: "; do
  not_a_drive NOPE.IMG "$destination"
done
not_a_drive NOPE.IMG C: A: more arguments

# Standard output that cannot be written: a full device, a closed
# descriptor, a pipe nobody reads.
output_failure() {
  local what=$1
  shift
  "$@" 2>"$tmp/err" </dev/null
  local got=$?
  [ "$got" -eq 101 ] || fail "$what: status $got, expected 101"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q '^trax: ' "$tmp/err" ||
    fail "$what: standard error was: $(cat "$tmp/err")"
}

output_failure "/dev/full" eval '"$trax" >/dev/full'
# The report names the program that failed.
"$TRAX_BIN/traximg" --help >/dev/full 2>"$tmp/err" </dev/null
[ $? -eq 101 ] && grep -q '^traximg: ' "$tmp/err" || fail "traximg to /dev/full: $(cat "$tmp/err")"
output_failure "closed stdout" eval '"$trax" >&-'
mkfifo "$tmp/pipe"
exec 3<>"$tmp/pipe" 4>"$tmp/pipe"
exec 3<&-
output_failure "pipe without reader" eval '"$trax" >&4'
exec 4>&-

exit $((failures > 0))
