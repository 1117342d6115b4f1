# trax A: OUT.IMG and trax OUT.IMG B: on the floppy driver's block way, 1440 KB.
copy_case block 1440 "" 18
