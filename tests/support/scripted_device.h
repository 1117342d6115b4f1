#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive_device.h"

namespace trax::testing {

// A drive device that answers from a script of status bytes, one per
// transfer: {0x80, 0x80, 0} fails twice, then succeeds. Past the script's
// end the last status repeats (an empty script always succeeds). It records
// every call, the data each write was given, and writes kReadFill into the
// buffer of every read and verify (as much as the count asks), so a caller
// can see which memory a transfer was handed.
class ScriptedDevice : public DriveDevice {
 public:
  static constexpr uint8_t kReadFill = 0xD5;

  struct Call {
    std::string operation;  // "read", "write", "verify"
    const void* buffer;
    uint8_t head;
    uint8_t cylinder;
    uint8_t count;
    uint8_t first = 1;  // the first sector of a read, and its track side's size
    uint8_t track_sectors = 0;
  };

  ScriptedDevice(std::string name, std::vector<uint8_t> script, std::vector<std::string>* events)
      : name_(std::move(name)), script_(std::move(script)), events_(events) {}

  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override {
    std::memset(buffer, kReadFill, size_t{count} * 512);
    const uint8_t status = Transfer("read", buffer, head, cylinder, count);
    calls.back().first = first;
    calls.back().track_sectors = track_sectors;
    return status;
  }
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                     uint8_t count) override {
    written.emplace_back(buffer, buffer + size_t{count} * 512);
    return Transfer("write", buffer, head, cylinder, count);
  }
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override {
    std::memset(scratch, kReadFill, size_t{count} * 512);
    return Transfer("verify", scratch, head, cylinder, count);
  }
  void Reset() override {
    ++resets;
    Log("reset");
  }
  uint32_t Transfers() const override { return static_cast<uint32_t>(calls.size()); }

  std::vector<Call> calls;
  std::vector<std::vector<uint8_t>> written;  // the data of each write, in order
  int resets = 0;

 private:
  uint8_t Transfer(const char* operation, const void* buffer, uint8_t head, uint8_t cylinder,
                   uint8_t count) {
    const size_t attempt = calls.size();
    calls.push_back({operation, buffer, head, cylinder, count});
    Log(operation);
    if (script_.empty()) return 0;
    return attempt < script_.size() ? script_[attempt] : script_.back();
  }
  void Log(const std::string& what) {
    if (events_ != nullptr) events_->push_back(name_ + ":" + what);
  }

  std::string name_;
  std::vector<uint8_t> script_;
  std::vector<std::string>* events_;
};

// Scripted devices by drive number; a drive not scripted gets a device that
// always succeeds. `events` holds what every device did, in order
// ("1:read", "0:reset", ...).
class ScriptedDrives : public DriveSet {
 public:
  ScriptedDevice& Script(uint8_t drive, std::vector<uint8_t> script) {
    devices_.erase(drive);
    return devices_.try_emplace(drive, std::to_string(drive), std::move(script), &events)
        .first->second;
  }
  ScriptedDevice& Device(uint8_t drive) override {
    auto found = devices_.find(drive);
    if (found != devices_.end()) return found->second;
    return Script(drive, {});
  }

  std::vector<std::string> events;

 private:
  std::map<uint8_t, ScriptedDevice> devices_;
};

}  // namespace trax::testing
