#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/heap.h"

namespace trax::testing {

// The boot sector fields the container reads, with a 1.44 MB disk as default.
struct Geometry {
  uint16_t bytes_per_sector = 512;
  uint8_t sectors_per_cluster = 1;
  uint16_t reserved_sectors = 1;
  uint8_t fat_count = 2;
  uint16_t root_entries = 224;
  uint16_t total_sectors = 2880;
  uint8_t media = 0xF0;
  uint16_t sectors_per_fat = 9;
  uint16_t sectors_per_track = 18;
  uint16_t heads = 2;
};

Geometry Floppy1440();
Geometry Floppy720();
Geometry Floppy360();

// A 512-byte boot sector for the geometry, with the 0x55 0xAA signature.
std::vector<uint8_t> BootSectorFor(const Geometry& g);

// The bytes of a whole disk of the geometry: its boot sector, FAT copies
// that agree, and every other byte a pattern of its disk address, so any
// shifted or stale byte shows.
std::vector<uint8_t> DiskFor(const Geometry& g);

// The pattern byte at a disk address.
uint8_t PatternByte(uint32_t address);

// Disk addresses of the FAT copies and the root directory.
uint32_t FatCopyAt(const Geometry& g, int copy);
uint32_t RootDirAt(const Geometry& g);

// A heap that refuses chosen takes (counted from 1 over its whole life),
// the rest coming from an arena of the program's size.
class ScriptedHeap : public Heap {
 public:
  explicit ScriptedHeap(size_t arena_bytes = HeapArena::kProgramArenaBytes) : arena_(arena_bytes) {}
  int32_t LargestFree() const override { return arena_.LargestFree(); }
  int32_t TotalFree() const override { return arena_.TotalFree(); }
  void* Take(uint16_t size) override;
  void Give(void* block, uint16_t size) override { arena_.Give(block, size); }

  std::vector<int> refuse;  // take numbers that get nullptr
  int takes = 0;

 private:
  HeapArena arena_;
};

}  // namespace trax::testing
