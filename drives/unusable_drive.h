#pragma once

#include <cstdint>
#include <string>

#include "platform/drive_device.h"

namespace trax {

// The device of a drive whose path leads to no disk: every transfer fails
// with the same status byte, and no memory is touched. Stands for a missing
// path (not ready, 0x80), a path that is no disk at all, and drives other
// than A: and B:.
class UnusableDrive : public DriveDevice {
 public:
  // A status of 0 would report data that was never moved; it becomes 0x80.
  // `problem` says why the drive is unusable, for diagnostics.
  explicit UnusableDrive(uint8_t status, std::string problem = {});
  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override;
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override;
  void Reset() override {}
  uint32_t Transfers() const override { return transfers_; }
  std::string Problem() const override { return problem_; }

 private:
  uint8_t Fail();
  uint8_t status_;
  std::string problem_;
  uint32_t transfers_ = 0;
};

}  // namespace trax
