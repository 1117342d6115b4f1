#pragma once

#include <cstdint>

#include "image/bpb.h"

namespace trax {

// The container's limits for a boot sector that passes the recognition tests.
inline constexpr uint32_t kMaxTrackBytes = kTrackBufferBytes;  // one track side fits the cache
inline constexpr uint32_t kMaxRootDirBytes = 16384;            // the root directory fits its buffer
inline constexpr uint32_t kFatAreaEnd = 65536;                 // FAT copies have 16-bit addresses
inline constexpr uint16_t kMaxTrackSides = kTrackSides;        // entries of the track table

// The tests by which a boot sector is recognised, shared by the raw and the
// compressed format: bytes per sector a nonzero multiple of 128; sectors per
// cluster, reserved sectors, FATs, root entries and sectors per FAT not 0;
// 8 to 43 sectors per track, 1 or 2 heads, total sectors not below sectors
// per track.
bool BpbPassesTests(const Bpb& bpb);

// The same tests plus the container's limits: a boot sector that passes the
// tests but whose track side, track count, FAT area or root directory does
// not fit the container's buffers and 16-bit addresses is refused like any
// other bad boot sector, so no later transfer can pass a buffer's end. Every
// floppy geometry lies far inside the limits.
bool BootSectorUsable(const uint8_t* boot_sector);

}  // namespace trax
