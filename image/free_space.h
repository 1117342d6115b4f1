#pragma once

#include <cstdint>

#include "image/bpb.h"

namespace trax {

// Free space by the first FAT copy (FAT12, or FAT16 from 4085 clusters on):
// the clusters whose entry is 0, as bytes; entries beyond `fat_bytes` count
// as not free.
int64_t FreeBytes(const Bpb& bpb, const uint8_t* fat, uint16_t fat_bytes);

}  // namespace trax
