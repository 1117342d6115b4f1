#!/usr/bin/env bash
# The console's code set as the locale names it, with and without loading
# the locale: a name whose code set part is UTF-8 is never loaded, and must
# still write what loading it wrote (UTF-8 also where the C library refuses
# such a locale built for another code set); every other name is loaded.
source "$(dirname "$0")/copy_lib.bash"
unset LC_ALL

mkdir locales
localedef -c -i C -f IBM437 locales/C.IBM437 >localedef.log 2>&1 || true
# Named UTF-8 but built for code page 437: the C library refuses it.
localedef -c -i C -f IBM437 locales/C.utf8 >>localedef.log 2>&1 || true
[ "$(LOCPATH="$here/locales" LC_ALL=C.IBM437 locale charmap 2>/dev/null)" = IBM437 ] ||
  fail "no code page 437 locale: $(cat localedef.log)"

utf8=$'dr\xc3\xbccken'
cp437=$'dr\x81cken'
while read -r expected settings; do
  env -i PATH="$PATH" LOCPATH="$here/locales" $settings TRAX_DRIVE_A="$here/none.img" \
    "$TRAX" A: out.img </dev/null >out.txt 2>&1 || true
  want=$utf8
  [ "$expected" = cp437 ] && want=$cp437
  grep -aqF "$want" out.txt || fail "$settings: no $expected prompt in $(od -An -c out.txt | head -5)"
done <<'ROWS'
utf8 LANG=C.UTF-8
utf8 LANG=C
utf8 LANG=
utf8 LC_ALL=C.utf8
utf8 LANG=C.utf8@euro
cp437 LC_ALL=C.IBM437
cp437 LC_CTYPE=C.IBM437 LANG=C.UTF-8
utf8 LC_ALL=C.UTF-8 LC_CTYPE=C.IBM437
cp437 LANG=C.IBM437
ROWS
finish
