#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/drive_device.h"

namespace trax::testing {

// A disk of one or two heads in memory for the copy tests: sectors of 512 bytes,
// track side (cylinder x 2 + head) after track side. It records every
// transfer and fails every attempt on one chosen track side, so a copy's
// reaction to "side k cannot be read, written or verified" is one line.
class FakeDiskDevice : public DriveDevice {
  uint8_t sectors_per_track_ = 0;
  uint8_t heads_ = 2;

 public:
  static constexpr uint8_t kFailStatus = 0x10;  // CRC error
  static constexpr uint8_t kSectorNotFound = 0x04;
  static constexpr uint8_t kWriteProtected = 0x03;
  static constexpr uint8_t kNotReady = 0x80;

  enum class Op { kRead, kWrite, kVerify };
  struct Transfer {
    Op op;
    uint8_t head;
    uint8_t cylinder;
    uint8_t count;
    uint8_t first = 1;
  };

  FakeDiskDevice() = default;
  FakeDiskDevice(uint8_t sectors_per_track, uint8_t cylinders, uint8_t heads = 2)
      : sectors_per_track_(sectors_per_track),
        heads_(heads),
        bytes(size_t{sectors_per_track} * 512u * heads * cylinders) {}

  // Side index of the copy's numbering, -1 for none.
  int fail_read_side = -1;
  int fail_write_side = -1;
  int fail_verify_side = -1;
  bool present = true;
  bool write_protected = false;
  std::vector<uint8_t> bytes;
  // Bad sectors by their number on the disk (track side x sectors per
  // track + sector - 1): a read that includes one fails with kFailStatus
  // and uses up one of its failures; a negative count fails for good.
  std::map<size_t, int> bad_sectors;
  std::vector<Transfer> transfers;
  int resets = 0;

  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override {
    transfers.push_back({Op::kRead, head, cylinder, count, first});
    // The failing side's first sector stays readable, as when a sector
    // further on is bad: the boot sector alone can still be read.
    uint8_t status = Check(head, cylinder, count, count == 1 ? -1 : fail_read_side);
    if (status == 0 && (first == 0 || first + count - 1 > track_sectors ||
                        first + count - 1 > sectors_per_track_)) {
      status = first == 0 ? 0x01 : kSectorNotFound;
    }
    if (status != 0) return status;
    const size_t start = (size_t{cylinder} * heads_ + head) * sectors_per_track_ + first - 1;
    for (size_t s = start; s < start + count; ++s) {
      auto bad = bad_sectors.find(s);
      if (bad == bad_sectors.end() || bad->second == 0) continue;
      if (bad->second > 0) --bad->second;
      status = kFailStatus;
    }
    if (status == 0) std::memcpy(buffer, &bytes[start * 512u], size_t{count} * 512u);
    return status;
  }
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                     uint8_t count) override {
    transfers.push_back({Op::kWrite, head, cylinder, count});
    if (present && write_protected) return kWriteProtected;
    uint8_t status = Check(head, cylinder, count, fail_write_side);
    if (status == 0) std::memcpy(&bytes[Offset(head, cylinder)], buffer, size_t{count} * 512u);
    return status;
  }
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override {
    transfers.push_back({Op::kVerify, head, cylinder, count});
    uint8_t status = Check(head, cylinder, count, fail_verify_side);
    if (status == 0) std::memcpy(scratch, &bytes[Offset(head, cylinder)], size_t{count} * 512u);
    return status;
  }
  void Reset() override { ++resets; }
  // Writes forced onto storage, in order among the transfers: flushes_after
  // holds transfers.size() at each Flush.
  uint8_t Flush() override {
    flushes_after.push_back(transfers.size());
    return fail_flush ? kFailStatus : 0;
  }
  std::vector<size_t> flushes_after;
  bool fail_flush = false;
  uint32_t Transfers() const override { return static_cast<uint32_t>(transfers.size()); }

  size_t TrackSideBytes() const { return size_t{sectors_per_track_} * 512u; }
  size_t TrackSides() const {
    return sectors_per_track_ == 0 ? 0 : bytes.size() / TrackSideBytes();
  }

 private:
  size_t Offset(uint8_t head, uint8_t cylinder) const {
    return (size_t{cylinder} * heads_ + head) * TrackSideBytes();
  }
  uint8_t Check(uint8_t head, uint8_t cylinder, uint8_t count, int fail_side) const {
    if (!present) return kNotReady;
    int side = cylinder * heads_ + head;
    if (side == fail_side) return kFailStatus;
    if (head >= heads_ || count == 0 || count > sectors_per_track_ ||
        static_cast<size_t>(side) >= TrackSides()) {
      return kSectorNotFound;
    }
    return 0;
  }
};

// Drive A and drive B as fake disks; every other drive is never ready.
class FakeDiskDrives : public DriveSet {
 public:
  DriveDevice& Device(uint8_t drive) override {
    if (drive == 0) return a;
    if (drive == 1) return b;
    ++other_drive_uses;
    return none;
  }
  // Every claim as (drive, writing); `held_elsewhere` refuses them all.
  bool Claim(uint8_t drive, bool writing) override {
    claims.emplace_back(drive, writing);
    return !held_elsewhere;
  }
  FakeDiskDevice a;
  FakeDiskDevice b;
  int other_drive_uses = 0;
  bool held_elsewhere = false;
  std::vector<std::pair<uint8_t, bool>> claims;

 private:
  struct Absent : FakeDiskDevice {
    Absent() { present = false; }
  };
  Absent none;
};

}  // namespace trax::testing
