#pragma once

#include <cstdint>

#include "platform/drive_device.h"

namespace trax {

inline constexpr int kBiosAttempts = 7;

// The four track operations. Read, write and verify make at most 7 attempts,
// with one reset (always of drive 0) after every failed attempt and none
// after a success; they answer 0 or the status byte of the last attempt.
uint16_t BiosReadTrack(DriveSet& drives, uint8_t* buffer, uint8_t drive, uint8_t head,
                       uint8_t cylinder, uint8_t count);
// Sectors first..first+count-1 of a track side of `track_sectors` sectors,
// with at most `attempts` attempts (at least one) and the same resets.
uint16_t BiosReadSectors(DriveSet& drives, uint8_t* buffer, uint8_t drive, uint8_t head,
                         uint8_t cylinder, uint8_t first, uint8_t count, uint8_t track_sectors,
                         int attempts);
uint16_t BiosWriteTrack(DriveSet& drives, const uint8_t* buffer, uint8_t drive, uint8_t head,
                        uint8_t cylinder, uint8_t count);
// Reads into a scratch area of its own (32768 bytes, up to 64 sectors; more
// are refused with 0x01); the caller's memory is never touched.
uint16_t BiosVerifyTrack(DriveSet& drives, uint8_t drive, uint8_t head, uint8_t cylinder,
                         uint8_t count);
void BiosResetDrive(DriveSet& drives);

}  // namespace trax
