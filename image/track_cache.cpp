#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/bpb.h"
#include "image/disk_image.h"

namespace trax {

namespace {

// Track side numbers are compared as unsigned 16-bit values, so a negative
// one names no track side either.
bool IsTrackSide(int16_t n) { return static_cast<uint16_t>(n) < kTrackSides; }

// Filler of a track side that holds no stored bytes, as a fresh cache holds.
constexpr uint8_t kEmptyTrackFill = 0xF6;

}  // namespace

uint16_t DiskImage::TrackSize() const {
  // In 32 bits unsigned: as int, 65535 x 65535 would overflow.
  return static_cast<uint16_t>(uint32_t{LoadLe16(BootSector + kBpbSectorsPerTrack)} *
                               LoadLe16(BootSector + kBpbBytesPerSector));
}

uint16_t DiskImage::TrackCount() const {
  const uint16_t per_track = LoadLe16(BootSector + kBpbSectorsPerTrack);
  // A boot sector without sectors per track has no track sides at all.
  if (per_track == 0) return 0;
  return static_cast<uint16_t>(LoadLe16(BootSector + kBpbTotalSectors) / per_track);
}

bool DiskImage::TrackSizeFits() const {
  return TrackSize() != 0 && TrackSize() <= kTrackBufferBytes;
}

void DiskImage::FlushTrack() {
  if (Status != 0 || !IsTrackSide(CachedTrack) || !TrackDirty) return;
  // A side beyond the disk has Size 0 at the file's end: its write of zero
  // bytes ends the file where it already ends, so nothing of it is stored.
  Seek(TrackTable[CachedTrack].Position);
  Write(TrackBuffer, TrackTable[CachedTrack].Size);
  Flush();
  TrackDirty = false;
}

void DiskImage::SelectTrack(int16_t n) {
  FlushTrack();
  if (Status != 0 || !IsTrackSide(n) || n == CachedTrack) return;
  if (ImageKind == kKindRaw || ImageKind == kKindRawShort) {
    LoadRawTrack(n, TrackBuffer);
  } else if (ImageKind == kKindCompressed) {
    ReadCompressedTrack(static_cast<uint16_t>(n), TrackBuffer);
  } else if (ImageKind == kKindImd) {
    ReadImdTrack(static_cast<uint16_t>(n), TrackBuffer);
  } else {
    return;  // nothing recognised, nothing to load
  }
  if (Status == 0) CachedTrack = n;
}

void DiskImage::LoadRawTrack(int16_t n, uint8_t* buf) {
  if (Status != 0 || !IsTrackSide(n)) return;
  const TrackEntry& entry = TrackTable[n];
  if (entry.Size > kTrackBufferBytes) {
    Error(kStatusError, kErrInvalidImage);
    return;
  }
  Seek(entry.Position);
  Read(buf, entry.Size);
  // A side beyond the disk's geometry has nothing stored; it reads as an
  // empty side rather than as the bytes of the side cached before.
  if (entry.Size == 0 && Status == 0) {
    std::memset(buf, kEmptyTrackFill, std::min<uint16_t>(TrackSize(), kTrackBufferBytes));
  }
}

void DiskImage::ReadTrack(int16_t n, uint8_t* buf) {
  if (n != CachedTrack) SelectTrack(n);
  if (Status != 0 || !IsTrackSide(n)) return;
  if (!TrackSizeFits()) {
    Error(kStatusError, kErrInvalidImage);
    return;
  }
  std::memcpy(buf, TrackBuffer, TrackSize());
}

void DiskImage::WriteTrack(int16_t n, const uint8_t* buf) {
  if (Status != 0 || !IsTrackSide(n)) return;
  SelectTrack(n);
  if (Status != 0) return;
  if (!TrackSizeFits()) {
    Error(kStatusError, kErrInvalidImage);
    return;
  }
  std::memcpy(TrackBuffer, buf, TrackSize());
  TrackDirty = true;
}

bool DiskImage::RangeFits(int32_t address, uint16_t count) {
  if (count == 0) return true;
  // Every byte must lie in a track side of the table; a range that reaches
  // past it would deliver or drop bytes no track side holds.
  const int64_t last = static_cast<int64_t>(address) + count - 1;
  if (!TrackSizeFits() || address < 0 || last / TrackSize() >= kTrackSides) {
    Error(kStatusError, kErrInvalidImage);
    return false;
  }
  return true;
}

void DiskImage::TransferBytes(int32_t address, uint16_t count, uint8_t* out, const uint8_t* in) {
  uint8_t* block = static_cast<uint8_t*>(GetMemGuarded(heap_, kTrackBufferBytes));
  // Recorded even over an earlier failure: lack of memory is told first.
  if (block == nullptr) Error(kStatusError, kErrNoMemory);
  if (Status == 0 && RangeFits(address, count)) {
    uint16_t done = 0;
    while (done < count) {
      const int32_t at = address + done;
      const int16_t n = static_cast<int16_t>(at / TrackSize());
      const uint16_t offset = static_cast<uint16_t>(at % TrackSize());
      ReadTrack(n, block);
      if (Status != 0) break;
      const uint16_t len = std::min<uint16_t>(static_cast<uint16_t>(count - done),
                                              static_cast<uint16_t>(TrackSize() - offset));
      if (in == nullptr) {
        std::memcpy(out + done, block + offset, len);
      } else {
        std::memcpy(block + offset, in + done, len);
      }
      done = static_cast<uint16_t>(done + len);
      if (in != nullptr) {
        WriteTrack(n, block);
        if (Status != 0) break;
      }
    }
  }
  if (block != nullptr) heap_.Give(block, kTrackBufferBytes);
}

void DiskImage::ReadBytes(int32_t address, uint16_t count, void* buf) {
  TransferBytes(address, count, static_cast<uint8_t*>(buf), nullptr);
}

void DiskImage::WriteBytes(int32_t address, uint16_t count, const void* buf) {
  TransferBytes(address, count, nullptr, static_cast<const uint8_t*>(buf));
}

}  // namespace trax
