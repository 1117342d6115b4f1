# A compressed image onto a blank disk on the floppy driver's block way.
compressed_case block
