# The device conformance suite on the floppy driver's raw way, 720 KB media.
floppy_conformance_case raw 80x2x9 2
