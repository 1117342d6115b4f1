#pragma once

// What the tests of rescue and verify share: traximg run in-process on a
// 720 KB disk in drive A, and what image and map must hold for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/traximg/traximg.h"
#include "image/rescue_map.h"
#include "image/unread_marker.h"
#include "support/copy_fixture.h"
#include "support/image_fixture.h"
#include "util/program_end.h"

namespace trax::testing {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kSector = 512;
inline constexpr size_t kSectors = 9;  // a 720 KB disk: 9 sectors, 2 heads, 80 cylinders
inline constexpr size_t kTotal = 1440;
inline constexpr uint16_t kExitUnreadable = 100;
inline constexpr uint16_t kExitExists = 65529;
inline constexpr uint16_t kExitInvalid = 65535;
inline constexpr uint16_t kExitWrongCommandLine = 65500;

// The disk in drive A; a read past the `interrupt_at`th transfer ends the
// program as Ctrl-C does, before the transfer reaches the disk. A test may
// act before each read (put a disk in) and change what a read gave (a weak
// sector), told the first disk sector and the count.
class InterruptibleDisk : public FakeDiskDevice {
 public:
  using FakeDiskDevice::FakeDiskDevice;
  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override {
    if (interrupt_at != 0 && transfers.size() + 1 == interrupt_at) throw ProgramEnd{255};
    if (before_read) before_read();
    const uint8_t status =
        FakeDiskDevice::ReadSectors(buffer, head, cylinder, first, count, track_sectors);
    if (status == 0 && after_read) {
      after_read(buffer, (size_t{cylinder} * 2 + head) * kSectors + first - 1, count);
    }
    return status;
  }
  size_t interrupt_at = 0;
  std::function<void()> before_read;
  std::function<void(uint8_t* buffer, size_t first, size_t count)> after_read;
};

class OneDrive : public DriveSet {
 public:
  DriveDevice& Device(uint8_t drive) override {
    if (drive == 0) return disk;
    return none;
  }
  // Drive A without its disk is waiting for one; `before_probe` may put it in.
  DriveState Probe(uint8_t drive, bool /*report*/) override {
    if (drive != 0) return DriveState::kNoDrive;
    if (before_probe) before_probe();
    return disk.present ? DriveState::kReady : DriveState::kNoDisk;
  }
  std::function<void()> before_probe;
  bool Claim(uint8_t drive, bool writing) override {
    claims.emplace_back(drive, writing);
    return !held_elsewhere;
  }
  bool held_elsewhere = false;
  std::vector<std::pair<uint8_t, bool>> claims;
  InterruptibleDisk disk{static_cast<uint8_t>(kSectors), 80};
  FakeDiskDevice none;
};

// A power loss at any moment keeps the image as it was last forced onto
// storage and the map last put in place. This file system checks, at every
// map put in place, that such a pair agrees: every sector the new map
// marks read holds the disk's bytes in the image as last synced, and the
// new map was synced itself.
class StorageCheckingFileSystem : public FakeFileSystem {
 public:
  uint16_t Sync(int handle) override {
    const uint16_t failure = FakeFileSystem::Sync(handle);
    const std::optional<FileIdentity> file = Identity(handle);
    if (failure == 0 && file && file == IdentityOfName("disk.img")) {
      stored_image = Content("disk.img");
    }
    if (failure == 0 && file) synced.insert(file->inode);
    return failure;
  }
  uint16_t Rename(const std::string& from, const std::string& to, bool durable) override {
    if (disk != nullptr && FullPath(to) == "/fake/disk.img.map" && Exists(from)) {
      ++maps_checked;
      const std::optional<FileIdentity> file = IdentityOfName(from);
      if (!file || synced.count(file->inode) == 0) ++broken_claims;
      const Bytes& text = Content(from);
      const std::optional<Mapfile> map = ParseMapfile(std::string(text.begin(), text.end()));
      const std::vector<char> states =
          map ? SectorStates(*map, disk->size() / 512) : std::vector<char>{};
      if (!map) ++broken_claims;
      for (size_t s = 0; s < states.size(); ++s) {
        if (states[s] != kMapFinished) continue;
        if (stored_image.size() < (s + 1) * 512 ||
            !std::equal(disk->begin() + static_cast<long>(s * 512),
                        disk->begin() + static_cast<long>((s + 1) * 512),
                        stored_image.begin() + static_cast<long>(s * 512))) {
          ++broken_claims;
          break;
        }
      }
    }
    return FakeFileSystem::Rename(from, to, durable);
  }
  const Bytes* disk = nullptr;  // the disk the rescue reads; nullptr: no checks
  Bytes stored_image;
  std::set<uint64_t> synced;
  size_t maps_checked = 0;
  size_t broken_claims = 0;
};

struct TraximgOnDrive {
  TraximgOnDrive() {
    disk = DiskFor(Floppy720());
    drives.disk.bytes = disk;
    files.disk = &disk;
  }
  int Run(const std::vector<std::string>& arguments) {
    console.output.clear();
    console.errors.clear();
    try {
      TraximgEntry(platform, arguments);
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    return -1;
  }
  size_t Reads() const { return drives.disk.transfers.size(); }
  // Reads that included disk sector `s`.
  size_t ReadsOf(size_t s) const {
    size_t n = 0;
    for (const FakeDiskDevice::Transfer& t : drives.disk.transfers) {
      const size_t start = (size_t{t.cylinder} * 2 + t.head) * kSectors + t.first - 1;
      n += s >= start && s < start + t.count;
    }
    return n;
  }

  Bytes disk;
  StorageCheckingFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  OneDrive drives;
  Platform platform{files, console, clock, heap, drives};
};

inline Bytes Marker(size_t sector) {
  const size_t side = sector / kSectors;
  Bytes out(kSector);
  UnreadSectorMarker(static_cast<uint8_t>(side / 2), static_cast<uint8_t>(side % 2),
                     static_cast<uint8_t>(sector % kSectors + 1), out.data());
  return out;
}

// The disk as the image must hold it: every sector in `unread` its marker.
inline Bytes Expected(const Bytes& disk, const std::vector<size_t>& unread) {
  Bytes image = disk;
  for (size_t s : unread) {
    const Bytes marker = Marker(s);
    std::copy(marker.begin(), marker.end(), image.begin() + static_cast<long>(s * kSector));
  }
  return image;
}

// The map lines after the status line for these bad sectors (sorted).
inline std::string Blocks(const std::vector<size_t>& bad) {
  std::vector<char> sectors(kTotal, kMapFinished);
  for (size_t s : bad) sectors[s] = kMapBadSector;
  const std::string text = FormatMapfile({0, '+', 1, BlocksOfSectors(sectors)}, {});
  return text.substr(text.find("#      pos"));
}

inline std::string MapOf(const TraximgOnDrive& t) {
  const Bytes& bytes = t.files.Content("disk.img.map");
  return std::string(bytes.begin(), bytes.end());
}

// The state of each sector of the disk by the map; empty for no map.
inline std::vector<char> SectorsOfMap(const TraximgOnDrive& t) {
  const std::optional<Mapfile> map = ParseMapfile(MapOf(t));
  return map ? SectorStates(*map, kTotal) : std::vector<char>{};
}

// Image and map agree: every sector the map marks read holds the disk's
// bytes, every other one its marker or (read since the last checkpoint)
// the disk's bytes; and no map put in place ever claimed more than was on
// storage.
inline void ExpectAgreement(const TraximgOnDrive& t) {
  EXPECT_GT(t.files.maps_checked, 0u);
  EXPECT_EQ(t.files.broken_claims, 0u);
  const std::vector<char> sectors = SectorsOfMap(t);
  ASSERT_EQ(sectors.size(), kTotal) << MapOf(t);
  const Bytes& image = t.files.Content("disk.img");
  ASSERT_EQ(image.size(), t.disk.size());
  for (size_t s = 0; s < kTotal; ++s) {
    const Bytes data(t.disk.begin() + static_cast<long>(s * kSector),
                     t.disk.begin() + static_cast<long>((s + 1) * kSector));
    const Bytes marker = Marker(s);
    const auto holds = [&](const Bytes& want) {
      return std::equal(want.begin(), want.end(), image.begin() + static_cast<long>(s * kSector));
    };
    ASSERT_TRUE(holds(data) || (sectors[s] != kMapFinished && holds(marker)))
        << "sector " << s << " state " << sectors[s];
  }
}

// A map of an image still short claims nothing.
inline void ExpectAgreementOfShortImage(const TraximgOnDrive& t) {
  const std::vector<char> sectors = SectorsOfMap(t);
  ASSERT_EQ(sectors.size(), kTotal) << MapOf(t);
  EXPECT_EQ(std::count(sectors.begin(), sectors.end(), kMapFinished), 0);
}

}  // namespace trax::testing
