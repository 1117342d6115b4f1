#include <algorithm>
#include <cstring>

#include "image/bpb.h"
#include "image/disk_image.h"

namespace trax {

namespace {

// Products of 16-bit fields are formed in 32 bits unsigned (as int, 65535 x
// 65535 would overflow) and then cut to 16, as the container's addresses are.
uint16_t FatLength(const Bpb& b) {
  return static_cast<uint16_t>(uint32_t{b.sectors_per_fat} * b.bytes_per_sector);
}

// Disk address of FAT copy i. The addresses are 16-bit; the recognisers
// refuse a boot sector whose FAT copies reach past the first 64 KiB.
int32_t FatCopyAddress(const Bpb& b, int i) {
  return static_cast<uint16_t>(uint32_t{b.reserved_sectors} * b.bytes_per_sector +
                               static_cast<uint32_t>(i) * FatLength(b));
}

int32_t RootDirAddress(const Bpb& b) {
  const uint16_t sector =
      static_cast<uint16_t>(b.reserved_sectors + b.fat_count * b.sectors_per_fat);
  return static_cast<int32_t>(static_cast<uint32_t>(sector) * b.bytes_per_sector);
}

// Measured in 32 bits, so a length that wraps in 16 is refused, not cut.
uint32_t RootDirLength(const Bpb& b) { return b.root_entries * 32u; }

}  // namespace

uint16_t DiskImage::FatSize() const {
  const uint16_t length = FatLength(ReadBpb(BootSector));
  if (length == 0) return 1;
  if (length > kFatBufferBytes) return kFatBufferBytes;
  return length;
}

void DiskImage::LoadFats() {
  const Bpb b = ReadBpb(BootSector);
  const uint16_t size = FatSize();
  FatDifferingCopy = 0;
  FatFirstDifference = 0;
  ReadBytes(FatCopyAddress(b, 0), size, FatBuffer);
  if (Status != 0) return;
  for (int i = 1; i < b.fat_count; ++i) {
    ReadBytes(FatCopyAddress(b, i), size, FatCheckBuffer);
    if (Status != 0) return;
    if (std::memcmp(FatCheckBuffer, FatBuffer, size) != 0) {
      if (!AcceptDifferingFats) {
        Error(kStatusInitError, kErrInvalidFats);
        return;
      }
      if (FatDifferingCopy == 0) {
        const auto at = std::mismatch(FatBuffer, FatBuffer + size, FatCheckBuffer);
        FatDifferingCopy = i;
        FatFirstDifference = static_cast<int32_t>(at.first - FatBuffer);
      }
    }
  }
}

void DiskImage::StoreFats() {
  // After a failure the boot sector may be anything; nothing is written.
  if (Status != 0) return;
  const Bpb b = ReadBpb(BootSector);
  const uint16_t size = FatSize();
  for (int i = 0; i < b.fat_count; ++i) {
    WriteBytes(FatCopyAddress(b, i), size, FatBuffer);
    if (Status != 0) return;
  }
}

void DiskImageDir::LoadRootDir() {
  const Bpb b = ReadBpb(BootSector);
  if (Status == 0 && RootDirLength(b) > kRootDirBufferBytes) {
    Error(kStatusError, kErrInvalidImage);
    return;
  }
  ReadBytes(RootDirAddress(b), static_cast<uint16_t>(RootDirLength(b)), RootDirBuffer);
}

void DiskImageDir::StoreRootDir() {
  if (Status != 0) return;
  const Bpb b = ReadBpb(BootSector);
  if (RootDirLength(b) > kRootDirBufferBytes) {
    Error(kStatusError, kErrInvalidImage);
    return;
  }
  WriteBytes(RootDirAddress(b), static_cast<uint16_t>(RootDirLength(b)), RootDirBuffer);
}

}  // namespace trax
