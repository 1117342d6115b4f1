#pragma once

#include <linux/fd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "drives/aligned_buffer.h"
#include "platform/drive_device.h"
#include "platform/posix/unique_fd.h"

namespace trax {

// A drive of the Linux floppy driver (/dev/fd0, /dev/fd1). At the first
// transfer it finds out once how it reaches the disk:
//   - raw controller commands (FDRAWCMD) where the kernel has them: one
//     READ DATA or WRITE DATA per track side (or per range of sectors read), the data rate probed
//     on the first transfer and remembered, verify as a READ DATA into the scratch area, the
//     controller's result bytes as BIOS status bytes;
//   - otherwise the block device: the medium's parameters set (FDSETPRM)
//     to what is asked when the driver's differ, one O_DIRECT pread or
//     pwrite of the whole track side (or of the sectors asked for), FDFLUSH after a write and
//     before the verify's read, errno as BIOS status bytes.
// The device is opened at the first transfer with O_NDELAY, so an empty
// drive or one the user may not open answers a status (0x80, or 0x03 for a
// write the user may not make) instead of blocking. A user who may only
// read the drive reads it on the block way, with the format the driver
// detected (the driver lets only writers set one: else 0x0C). Reset is
// FDRESET of the controller, opening the drive for it if need be.
class FloppyControllerDevice : public DriveDevice {
 public:
  explicit FloppyControllerDevice(std::string path) : path_(std::move(path)) {}

  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override;
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override;
  void Reset() override;
  uint32_t Transfers() const override { return transfers_; }
  std::string Problem() const override { return problem_; }

  enum class Way { kUndecided, kRawCommands, kBlock };
  // How the disk is reached, once the first transfer found out.
  Way way() const { return way_; }
  // Commands that reached the driver (FDRAWCMD, pread, pwrite): one per
  // transfer, more only while the data rate is probed.
  uint32_t MediumCommands() const { return medium_commands_; }

 private:
  enum class Operation { kRead, kWrite, kVerify };

  // Sectors first..first+count-1 of a track side of track_sectors sectors.
  struct Sectors {
    uint8_t first;
    uint8_t count;
    uint8_t track_sectors;
  };
  uint8_t Transfer(Operation operation, uint8_t* data, uint8_t head, uint8_t cylinder,
                   Sectors sectors);
  uint8_t Open(bool for_writing);
  uint8_t RawTransfer(Operation operation, uint8_t* data, uint8_t head, uint8_t cylinder,
                      Sectors sectors, bool& unsupported);
  uint8_t BlockTransfer(Operation operation, uint8_t* data, uint8_t head, uint8_t cylinder,
                        Sectors sectors);
  uint8_t ExplainBlockFailure(uint8_t status, bool writing);

  std::string path_;
  UniqueFd fd_;
  bool writable_ = false;
  uint8_t unit_ = 0;  // the drive's number on its controller
  bool five_inch_high_density_ = false;
  Way way_ = Way::kUndecided;
  std::optional<uint8_t> rate_;  // the data rate that last worked
  bool first_transfer_ = true;
  std::optional<floppy_struct> parameters_;  // the driver's medium parameters, once known
  DirectTransfer direct_;
  uint32_t transfers_ = 0;
  uint32_t medium_commands_ = 0;
  std::string problem_;
};

}  // namespace trax
