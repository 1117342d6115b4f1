# A write-protected disk and an empty drive on the floppy driver's raw way.
refusals_case raw
