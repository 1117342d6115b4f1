#!/usr/bin/env bash
# Assembles image/boot_program.asm and writes its 512 bytes as the C++
# initializer image/boot_sector_template.inc. Run it after every change to
# the assembly source and commit both; a unit test checks they agree.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nasm -f bin -o "$work/sector.bin" boot_program.asm
size=$(stat -c %s "$work/sector.bin")
if [ "$size" -ne 512 ]; then
  echo "boot_program.asm gave $size bytes, not 512" >&2
  exit 1
fi
{
  echo "// Written by image/boot_sector_update.sh from image/boot_program.asm; do not edit."
  od -An -v -tx1 -w16 "$work/sector.bin" |
    awk '{ line = sprintf("/* %03X */", (NR - 1) * 16);
           for (i = 1; i <= NF; i++) line = line " 0x" toupper($i) ",";
           print line }'
} > boot_sector_template.inc
