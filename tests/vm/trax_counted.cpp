// trax as the user runs it, for the VM tests: afterwards it prints on
// stderr, per drive used, how many track operations the program asked of
// the device, how many resets, and how many commands reached the driver:
//   TRAX-COUNT drive=0 reads=161 writes=0 verifies=0 resets=0 transfers=161 commands=161
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "drives/block_device.h"
#include "drives/drive_report.h"
#include "drives/floppy_controller.h"
#include "programs/system.h"

namespace {

class CountingDevice : public trax::DriveDevice {
 public:
  explicit CountingDevice(trax::DriveDevice& inner) : inner_(inner) {}
  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override {
    ++reads_;
    return inner_.ReadSectors(buffer, head, cylinder, first, count, track_sectors);
  }
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                     uint8_t count) override {
    ++writes_;
    return inner_.WriteTrack(buffer, head, cylinder, count);
  }
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override {
    ++verifies_;
    return inner_.VerifyTrack(scratch, head, cylinder, count);
  }
  void Reset() override {
    ++resets_;
    inner_.Reset();
  }
  uint32_t Transfers() const override { return inner_.Transfers(); }

  bool used() const { return reads_ + writes_ + verifies_ + resets_ > 0; }
  void Print(unsigned drive) const {
    long commands = -1;
    // The program's drives report problems through a device around the backend.
    const trax::DriveDevice* backend = &inner_;
    if (auto* reporting = dynamic_cast<const trax::ReportingDevice*>(backend)) {
      backend = &reporting->inner();
    }
    if (auto* floppy = dynamic_cast<const trax::FloppyControllerDevice*>(backend)) {
      commands = floppy->MediumCommands();
    } else if (auto* block = dynamic_cast<const trax::BlockDevice*>(backend)) {
      commands = block->MediumCommands();
    }
    std::fprintf(stderr,
                 "TRAX-COUNT drive=%u reads=%u writes=%u verifies=%u resets=%u transfers=%u "
                 "commands=%ld\n",
                 drive, reads_, writes_, verifies_, resets_, inner_.Transfers(), commands);
  }

 private:
  trax::DriveDevice& inner_;
  uint32_t reads_ = 0, writes_ = 0, verifies_ = 0, resets_ = 0;
};

class CountingDrives : public trax::DriveSet {
 public:
  explicit CountingDrives(trax::DriveSet& inner) : inner_(inner) {}
  trax::DriveDevice& Device(uint8_t drive) override {
    auto& slot = devices_[drive];
    if (!slot) slot = std::make_unique<CountingDevice>(inner_.Device(drive));
    return *slot;
  }
  void NoteImageBytes(uint8_t drive, uint64_t image_bytes) override {
    inner_.NoteImageBytes(drive, image_bytes);
  }
  void Print() const {
    for (unsigned drive = 0; drive < 256; ++drive) {
      if (devices_[drive] && devices_[drive]->used()) devices_[drive]->Print(drive);
    }
  }

 private:
  trax::DriveSet& inner_;
  std::unique_ptr<CountingDevice> devices_[256];
};

// The program's entry on drives that count; the counts are printed however
// the program ends (a drive failure ends it by unwinding through here).
void CountedEntry(trax::Platform& platform, const std::vector<std::string>& arguments) {
  CountingDrives drives(platform.drives);
  struct PrintAtEnd {
    CountingDrives& drives;
    ~PrintAtEnd() { drives.Print(); }
  } print_at_end{drives};
  trax::Platform counted{platform.files, platform.console, platform.clock, platform.heap, drives};
  trax::ProgramEntry(counted, arguments);
}

}  // namespace

int main(int argc, char** argv) { return trax::RunOnThisSystem(argc, argv, CountedEntry); }
