#include "image/disk_image.h"

// Placeholder until new images can be made: creating one is refused with a
// recorded failure, never an empty file taken for an image.
namespace trax {
void DiskImage::CreateImage(uint16_t&) { Error(-2, 1); }
}  // namespace trax
