# The device conformance suite on the floppy driver's raw way, 1440 KB media.
floppy_conformance_case raw 80x2x18 1
