#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/bpb.h"
#include "image/bpb_check.h"
#include "image/disk_image.h"
#include "image/run_length.h"
#include "util/le.h"

namespace trax {

namespace {

// Header of a compressed image. The short form begins with the last
// cylinder; the extended form with this marker, then revision and text.
constexpr uint8_t kExtendedMarker = 0xFF;
constexpr uint8_t kShortHeaderRevision = 22;
constexpr uint8_t kFirstExtendedRevision = 23;
constexpr uint8_t kFullMapRevision = 24;  // from here on the map covers all 168 sides
constexpr uint8_t kMaxTextLength = 11;
constexpr uint8_t kMinLastCylinder = 39;
constexpr uint8_t kMaxLastCylinder = 83;
constexpr uint8_t kMinSectorsPerTrack = 8;
constexpr uint8_t kMaxSectorsPerTrack = 43;
constexpr int kShortMapEntries = 164;  // sides 164 to 167 have no entry

// Decoded sides are whole sectors of this size, whatever the boot sector says.

constexpr uint8_t kNotStoredFill = 0xF6;

}  // namespace

int64_t CompressedDataEnd(DiskImage& image) {
  const int64_t file_size = image.GetSize();
  int64_t end = static_cast<int64_t>(image.TrackTable[0].Position) + image.TrackTable[0].Size;
  for (int n = 1; n < kTrackSides && image.Status == 0; ++n) {
    const TrackEntry& located = image.TrackTable[n];
    if (located.Position >= 0) {
      end = static_cast<int64_t>(located.Position) + located.Size;
      continue;
    }
    if (image.CompressedHeader.TrackMap[n] == 0) continue;
    if (end + 2 > file_size) return file_size;
    uint8_t length[2];
    image.Seek(static_cast<int32_t>(end));
    image.Read(length, sizeof length);
    end += 2 + LoadLe16(length);
  }
  return std::min(end, file_size);
}

int32_t CompressedHeaderBytes(const CompressedHeader& h) {
  if (h.Revision == kShortHeaderRevision) return 166;
  return h.Revision == kFirstExtendedRevision ? 180 : 184;
}

bool DiskImage::CompressedHeaderPlausible() const {
  return CompressedHeader.LastCylinder >= kMinLastCylinder &&
         CompressedHeader.LastCylinder <= kMaxLastCylinder &&
         CompressedHeader.SectorsPerTrack >= kMinSectorsPerTrack &&
         CompressedHeader.SectorsPerTrack <= kMaxSectorsPerTrack;
}

bool DiskImage::OpenCompressed() {
  Error(kStatusOk, 0);

  Seek(DataOffset);
  Read(&CompressedHeader.LastCylinder, 1);
  if (Status != 0) return false;

  if (CompressedHeader.LastCylinder == kExtendedMarker) {
    // Revision, text length, 11 text bytes, last cylinder.
    uint8_t extended[14];
    Read(extended, sizeof extended);
    CompressedHeader.Revision = extended[0];
    CompressedHeader.TextLength = extended[1];
    std::memcpy(CompressedHeader.Text, extended + 2, sizeof CompressedHeader.Text);
    CompressedHeader.LastCylinder = extended[13];
    if (Status != 0 || CompressedHeader.Revision < kFirstExtendedRevision ||
        CompressedHeader.TextLength > kMaxTextLength) {
      return false;
    }
  } else {
    CompressedHeader.Revision = kShortHeaderRevision;
    CompressedHeader.TextLength = 0;
  }
  if (CompressedHeader.LastCylinder < kMinLastCylinder ||
      CompressedHeader.LastCylinder > kMaxLastCylinder) {
    return false;
  }

  // Sectors per track, then the track map.
  const int map_entries =
      CompressedHeader.Revision >= kFullMapRevision ? kTrackSides : kShortMapEntries;
  uint8_t map_block[1 + kTrackSides];
  Read(map_block, static_cast<uint16_t>(1 + map_entries));
  CompressedHeader.SectorsPerTrack = map_block[0];
  std::memcpy(CompressedHeader.TrackMap, map_block + 1, static_cast<size_t>(map_entries));
  for (int n = map_entries; n < kTrackSides; ++n) CompressedHeader.TrackMap[n] = 0;
  if (Status != 0) return false;
  if (CompressedHeader.SectorsPerTrack < kMinSectorsPerTrack ||
      CompressedHeader.SectorsPerTrack > kMaxSectorsPerTrack) {
    return false;
  }

  // Side 0 is always stored, right behind the map.
  uint8_t length[2];
  Read(length, sizeof length);
  TrackTable[0].Size = LoadLe16(length);
  TrackTable[0].Position = GetPos();
  if (Status != 0) return false;
  // Stored data longer than the track buffer cannot be read into it.
  if (TrackTable[0].Size > kTrackBufferBytes) {
    Error(kStatusError, kErrInvalidImage);
    return false;
  }
  Read(TrackBuffer, TrackTable[0].Size);
  ExpandTrack(TrackBuffer, TrackTable[0].Size);
  std::memcpy(BootSector, TrackBuffer, sizeof BootSector);
  if (Status != 0) return false;

  if (!BootSectorUsable(BootSector)) return false;
  // Sides decode to the header's sectors of 512 bytes, while every copy out
  // of the cache and the fill of sides not stored take the boot sector's
  // track size: where the two differ, sides would be cut or padded with
  // bytes that no side holds, so such an image is not taken as compressed.
  if (TrackSize() != CompressedHeader.SectorsPerTrack * kSectorBytes) return false;

  for (int n = 1; n < kTrackSides; ++n) TrackTable[n] = TrackEntry{-1, 0};
  ImageKind = kKindCompressed;
  // A FAT mismatch stays in Status; the image is compressed all the same.
  LoadFats();
  return true;
}

void DiskImage::ReadCompressedTrack(uint16_t track, uint8_t* buffer) {
  if (Status != 0 || track >= kTrackSides) return;

  if (TrackTable[track].Position < 0) {
    // Each side lies right behind the one before: locate them in order, each
    // stored length read once, and only up to the side asked for.
    for (uint16_t n = 1; n <= track; ++n) {
      if (TrackTable[n].Position >= 0) continue;
      const TrackEntry& before = TrackTable[n - 1];
      const int64_t at = static_cast<int64_t>(before.Position) + before.Size;
      if (at > INT32_MAX) {
        Error(kStatusError, kErrInvalidImage);
        return;
      }
      Seek(static_cast<int32_t>(at));
      if (Status != 0) return;
      if (CompressedHeader.TrackMap[n] == 0) {
        TrackTable[n].Size = 0;
        TrackTable[n].Position = GetPos();
      } else {
        uint8_t length[2];
        Read(length, sizeof length);
        TrackTable[n].Size = LoadLe16(length);
        TrackTable[n].Position = GetPos();
      }
      if (Status != 0) return;
    }
  }

  const TrackEntry& entry = TrackTable[track];
  Seek(entry.Position);
  if (entry.Size > 0) {
    // Stored data longer than the track buffer cannot be read into it.
    if (Status == 0 && entry.Size > kTrackBufferBytes) {
      Error(kStatusError, kErrInvalidImage);
      return;
    }
    Read(buffer, entry.Size);
    if (Status == 0) ExpandTrack(buffer, entry.Size);
  } else if (Status == 0) {
    std::memset(buffer, kNotStoredFill, std::min<uint16_t>(TrackSize(), kTrackBufferBytes));
  }
}

// The stored bytes are moved into a work block and decoded from there
// straight into `buffer`: only the stored length is copied, not a whole
// block. What `buffer` holds after the decoded side is undefined.
void DiskImage::ExpandTrack(uint8_t* buffer, uint16_t stored_length) {
  uint8_t* work = static_cast<uint8_t*>(GetMemGuarded(heap_, kTrackBufferBytes));
  if (work == nullptr) {
    Error(kStatusError, kErrNoMemory);
    return;
  }
  if (Status != 0) {
    heap_.Give(work, kTrackBufferBytes);
    return;
  }
  const size_t expected = CompressedHeader.SectorsPerTrack * kSectorBytes;
  // The buffer holds at most its own size of stored data.
  const size_t input_length = std::min<size_t>(stored_length, kTrackBufferBytes);
  std::memcpy(work, buffer, input_length);
  const RunLengthResult result =
      ExpandRunLength(work, input_length, buffer, kTrackBufferBytes, expected);
  if (result.outcome != RunLengthOutcome::kExact || stored_length > kTrackBufferBytes) {
    Error(kStatusError, kErrInvalidImage);
  }
  heap_.Give(work, kTrackBufferBytes);
}

}  // namespace trax
