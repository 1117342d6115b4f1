# The device conformance suite on the floppy driver's block way, 720 KB media.
floppy_conformance_case block 80x2x9 1
