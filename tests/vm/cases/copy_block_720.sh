# trax A: OUT.IMG and trax OUT.IMG B: on the floppy driver's block way, 720 KB.
copy_case block 720 "" 9
