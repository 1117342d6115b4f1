# trax A: OUT.IMG and trax OUT.IMG B: on the floppy driver's raw way, 720 KB.
copy_case raw 720 "" 9
