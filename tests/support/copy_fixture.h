#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/platform.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_disk_drives.h"
#include "support/fake_file_system.h"

namespace trax::testing {

// The platform of one in-process copy: fake files, console, clock and
// disks, and the program's heap.
struct CopyFixture {
  FakeFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  FakeDiskDrives drives;
  Platform platform{files, console, clock, heap, drives};
};

// Runs a copy and answers the exit value it ended with, or -1 when it
// returned.
int RunCopy(const std::function<void()>& copy);

// A FAT12 disk of `cylinders` x 2 heads x `sectors_per_track` sectors whose
// boot sector gives `total_sectors`, `sectors_per_track` and `heads`; two
// FAT copies of one sector (zero, so equal), every other byte a pattern
// that differs from sector to sector.
std::vector<uint8_t> MakeFatDisk(uint8_t sectors_per_track, uint8_t cylinders,
                                 uint16_t total_sectors, uint16_t heads,
                                 uint16_t bytes_per_sector = 512);

// The visible part of the progress text for one track side.
std::string ProgressText(uint16_t track_side, uint16_t heads = 2);

}  // namespace trax::testing
