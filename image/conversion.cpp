#include "image/disk_image.h"

// Placeholder: no image is ever compressed yet, so there is nothing to convert.
namespace trax {
void DiskImage::ConvertToRaw() {}
}  // namespace trax
