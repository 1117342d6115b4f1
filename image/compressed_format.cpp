#include "image/disk_image.h"

// Placeholder until compressed images are read: nothing is taken as
// compressed, so every image goes to the raw recognisers.
namespace trax {
bool DiskImage::OpenCompressed() { return false; }
void DiskImage::ReadCompressedTrack(uint16_t, uint8_t*) { Error(-1, kErrInvalidImage); }
void DiskImage::ExpandTrack(uint8_t*, uint16_t) { Error(-1, kErrInvalidImage); }
}  // namespace trax
