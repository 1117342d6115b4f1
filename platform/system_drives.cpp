#include "platform/system_drives.h"

namespace trax {

namespace {
// Placeholder until the drive devices exist: every drive is not ready.
class NotReadyDevice : public DriveDevice {
 public:
  uint8_t ReadTrack(uint8_t*, uint8_t, uint8_t, uint8_t) override { return Count(); }
  uint8_t WriteTrack(const uint8_t*, uint8_t, uint8_t, uint8_t) override { return Count(); }
  uint8_t VerifyTrack(uint8_t*, uint8_t, uint8_t, uint8_t) override { return Count(); }
  void Reset() override {}
  uint32_t Transfers() const override { return transfers_; }

 private:
  uint8_t Count() {
    ++transfers_;
    return 0x80;
  }
  uint32_t transfers_ = 0;
};

class NotReadyDrives : public DriveSet {
 public:
  DriveDevice& Device(uint8_t) override { return device_; }

 private:
  NotReadyDevice device_;
};
}  // namespace

std::unique_ptr<DriveSet> MakeSystemDrives(const EnvironmentLookup&) {
  return std::make_unique<NotReadyDrives>();
}

}  // namespace trax
