# The device conformance suite on the floppy driver's block way, 1440 KB media.
floppy_conformance_case block 80x2x18 1
