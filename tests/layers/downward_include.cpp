// A file of image/ reaching down into geometry/ and util/: builds.
#include "geometry/geometry.h"
#include "image/bpb.h"
#include "util/le.h"

int DownwardProbe() { return static_cast<int>(trax::kSectorBytes) + trax::kBpbHeads; }
