# trax A: OUT.IMG and trax OUT.IMG B: on the floppy driver's raw way, 1440 KB.
copy_case raw 1440 "" 18
