#!/usr/bin/env bash
# The console as the program uses it, through console_probe.
set -uo pipefail
probe="${CONSOLE_PROBE:?}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

same() {  # same WHAT EXPECTED_BYTES FILE
  printf '%b' "$2" >"$tmp/expected"
  cmp -s "$3" "$tmp/expected" || {
    fail "$1: got $(od -An -c "$3" | tr -s ' ')"
  }
}

# Texts in UTF-8 or code page 437 by the locale; names always as given.
LC_ALL=C.UTF-8 "$probe" "Ungenügender Arbeitsspeicher " $'\x84.IMG' </dev/null >"$tmp/out"
same "UTF-8 locale" 'Ungen\xc3\xbcgender Arbeitsspeicher \x84.IMG\r\nfertig\r\n' "$tmp/out"

mkdir "$tmp/locale"
localedef -c -i C -f IBM437 "$tmp/locale/C.IBM437" >"$tmp/localedef.log" 2>&1
[ "$(LOCPATH="$tmp/locale" LC_ALL=C.IBM437 locale charmap 2>/dev/null)" = IBM437 ] ||
  fail "no code page 437 locale: $(cat "$tmp/localedef.log")"
LOCPATH="$tmp/locale" LC_ALL=C.IBM437 "$probe" "Ungenügender Arbeitsspeicher € " \
  $'\xc3\xa4.IMG' </dev/null >"$tmp/out"
same "code page 437 locale" 'Ungen\x81gender Arbeitsspeicher ? \xc3\xa4.IMG\r\nfertig\r\n' "$tmp/out"

# One line is read and nothing after it; end of input counts as an empty
# line, a read error ends the program before anything is done.
printf 'erste\nzweite\n' >"$tmp/in"
{
  "$probe" x ""
  cat
} <"$tmp/in" >"$tmp/out"
same "one line read" 'x\r\nfertig\r\nzweite\n' "$tmp/out"
"$probe" x "" 0>/dev/null >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 100 ] || fail "read error: status $status, expected 100"
same "read error" 'x\r\n' "$tmp/out"
grep -q 'Fehler beim Lesen von der Standardeingabe' "$tmp/err" || fail "read error: standard error was: $(cat "$tmp/err")"
"$probe" x "" <&- >"$tmp/out"
same "closed standard input" 'x\r\nfertig\r\n' "$tmp/out"

# With standard output closed, a file opened later must not take its place
# and receive the console's texts.
"$probe" x "" "$tmp/file" >&- 2>"$tmp/err" </dev/null
status=$?
[ "$status" -eq 101 ] || fail "closed standard output: status $status, expected 101"
[ -e "$tmp/file" ] && [ ! -s "$tmp/file" ] || fail "closed standard output: the file got $(od -An -c "$tmp/file")"

# Ctrl-C while waiting for ENTER ends at once with status 255. The probe
# runs in the background, where the shell ignores SIGINT for it: the program
# must install its own handler regardless.
mkfifo "$tmp/keyboard"
exec 5<>"$tmp/keyboard"
"$probe" bereit "" <&5 >"$tmp/out" 2>"$tmp/err" &
pid=$!
for _ in $(seq 200); do
  grep -q bereit "$tmp/out" && break
  sleep 0.05
done
kill -INT "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  fail "SIGINT did not end the program"
  kill -KILL "$pid"
fi
wait "$pid"
status=$?
exec 5>&-
[ "$status" -eq 255 ] || fail "SIGINT: status $status, expected 255"
same "SIGINT output" 'bereit\r\n' "$tmp/out"
[ ! -s "$tmp/err" ] || fail "SIGINT: wrote to standard error: $(cat "$tmp/err")"

exit $((failures > 0))
