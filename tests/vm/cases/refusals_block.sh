# A write-protected disk and an empty drive on the floppy driver's block way.
refusals_case block
