# trax A: OUT.IMG and trax OUT.IMG B: on the floppy driver's raw way, 1680 KB.
copy_case raw 1680 "2/21" 21
