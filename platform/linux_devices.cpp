#include "platform/linux_devices.h"

namespace trax {

namespace {

// Until real block-device access exists, such a drive is never ready: every
// transfer fails with 0x80 and moves no data.
class NotReadyBlockDevice : public DriveDevice {
 public:
  uint8_t ReadTrack(uint8_t*, uint8_t, uint8_t, uint8_t) override { return Fail(); }
  uint8_t WriteTrack(const uint8_t*, uint8_t, uint8_t, uint8_t) override { return Fail(); }
  uint8_t VerifyTrack(uint8_t*, uint8_t, uint8_t, uint8_t) override { return Fail(); }
  void Reset() override {}
  uint32_t Transfers() const override { return transfers_; }

 private:
  uint8_t Fail() {
    ++transfers_;
    return 0x80;
  }
  uint32_t transfers_ = 0;
};

}  // namespace

std::unique_ptr<DriveDevice> MakeFloppyControllerDevice(const std::string&) {
  return std::make_unique<NotReadyBlockDevice>();
}

std::unique_ptr<DriveDevice> MakeBlockDevice(const std::string&) {
  return std::make_unique<NotReadyBlockDevice>();
}

}  // namespace trax
