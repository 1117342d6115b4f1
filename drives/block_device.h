#pragma once

#include <cstdint>
#include <string>

#include "drives/aligned_buffer.h"
#include "geometry/disk_formats.h"
#include "platform/drive_device.h"
#include "platform/posix/unique_fd.h"

namespace trax {

// A block device that is not the floppy driver's: a USB floppy drive
// (/dev/sdX), reached by logical blocks. The medium's geometry comes from
// its capacity by the table of floppy formats; a capacity not in the table
// is an unformatted disk (0x02), a transfer outside the geometry 0x04.
// Transfers use O_DIRECT, so a verify reads the medium and not the page
// cache, and a write returns only once the medium has it (fdatasync). A
// medium that may not be written (EROFS, or no write permission) still
// reads; writes answer 0x03. Reset closes the device, so the next attempt
// opens it anew and sees a changed medium.
class BlockDevice : public DriveDevice {
 public:
  explicit BlockDevice(std::string path) : path_(std::move(path)) {}

  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override;
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override;
  void Reset() override { fd_.Close(); }
  uint32_t Transfers() const override { return transfers_; }
  std::string Problem() const override { return problem_; }
  // Reads and writes that reached the device: one per transfer that passed
  // the geometry checks.
  uint32_t MediumCommands() const { return medium_commands_; }

 private:
  enum class Operation { kRead, kWrite, kVerify };

  uint8_t Transfer(Operation operation, uint8_t* in, const uint8_t* out, uint8_t head,
                   uint8_t cylinder, uint8_t first, uint8_t count, uint8_t track_sectors);
  uint8_t Open(bool for_writing);
  uint8_t Fail(uint8_t status, int error_number);

  std::string path_;
  UniqueFd fd_;
  bool writable_ = false;
  const DiskFormat* format_ = nullptr;
  DirectTransfer direct_;
  uint32_t transfers_ = 0;
  uint32_t medium_commands_ = 0;
  std::string problem_;
};

}  // namespace trax
