#!/usr/bin/env python3
"""Writes a raw image as a compressed image (short header, track map).

    make_compressed.py RAW COMPRESSED

Track sides that hold nothing but 0xF6 bytes are left out of the file (the
reader gives them back as 0xF6); every other side is stored, run-length
coded with the byte it uses least as its escape byte. Runs of 4 or more equal
bytes, and every byte equal to the escape byte, become triples.
"""
import struct
import sys

SECTOR_BYTES = 512
MAP_ENTRIES = 164


def encode_side(side: bytes) -> bytes:
    counts = [0] * 256
    for byte in side:
        counts[byte] += 1
    escape = counts.index(min(counts))
    out = bytearray([escape])
    i = 0
    while i < len(side):
        value = side[i]
        run = 1
        while i + run < len(side) and side[i + run] == value and run < 255:
            run += 1
        if run >= 4 or value == escape:
            out += bytes([escape, value, run])
            i += run
        else:
            out += side[i:i + run]
            i += run
    return bytes(out)


def main() -> int:
    raw_path, compressed_path = sys.argv[1], sys.argv[2]
    raw = open(raw_path, "rb").read()
    sectors_per_track, heads = struct.unpack_from("<HH", raw, 24)
    total_sectors = struct.unpack_from("<H", raw, 19)[0]
    side_bytes = sectors_per_track * SECTOR_BYTES
    sides = total_sectors // sectors_per_track
    if heads != 2 or sides % 2 or sides > MAP_ENTRIES:
        print("make_compressed: needs a two-sided disk of at most 82 cylinders", file=sys.stderr)
        return 1
    track_map = bytearray(MAP_ENTRIES)
    stored = bytearray()
    for n in range(sides):
        side = raw[n * side_bytes:(n + 1) * side_bytes]
        if n > 0 and side == b"\xf6" * side_bytes:
            continue
        track_map[n] = 1
        data = encode_side(side)
        stored += struct.pack("<H", len(data)) + data
    header = bytes([sides // 2 - 1, sectors_per_track]) + bytes(track_map)
    with open(compressed_path, "xb") as out:
        out.write(header + stored)
    return 0


if __name__ == "__main__":
    sys.exit(main())
