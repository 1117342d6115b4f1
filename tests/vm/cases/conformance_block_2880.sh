# The device conformance suite on the floppy driver's block way, 2880 KB media.
floppy_conformance_case block 80x2x36 1
