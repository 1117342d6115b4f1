# The device conformance suite on the floppy driver's raw way, 1680 KB media.
floppy_conformance_case raw 80x2x21 1
