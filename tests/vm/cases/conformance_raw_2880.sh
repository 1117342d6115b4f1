# The device conformance suite on the floppy driver's raw way, 2880 KB media.
floppy_conformance_case raw 80x2x36 3
