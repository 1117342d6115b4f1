// A file of geometry/ (below image/) reaching up into image/: must not build.
#include "image/bpb.h"

int UpwardProbe() { return trax::kBpbHeads; }
