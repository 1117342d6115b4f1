# A compressed image onto a blank disk on the floppy driver's raw way.
compressed_case raw
