# trax A: OUT.IMG and trax OUT.IMG B: on the floppy driver's block way, 1680 KB.
copy_case block 1680 "2/21" 21
