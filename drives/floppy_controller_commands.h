#pragma once

#include <linux/fd.h>

#include <cstdint>
#include <span>

namespace trax {

// What the Linux floppy device needs that is pure data: the controller
// commands for one track side, the meaning of the controller's answers as
// BIOS status bytes, and the medium parameters the block path sets.

// Data-rate codes of the controller's configuration register.
inline constexpr uint8_t kRate500 = 0;
inline constexpr uint8_t kRate300 = 1;
inline constexpr uint8_t kRate250 = 2;
inline constexpr uint8_t kRate1000 = 3;
// The driver's flag for perpendicular recording, which 1 Mbit/s (2.88 MB)
// disks use: it sets the controller's perpendicular mode before the command.
inline constexpr uint8_t kPerpendicular = 0x40;

// The rates tried, in order, on a disk whose density is not yet known: as a
// BIOS does, high density first. 300 kbit/s (a double-density disk in a
// 5.25-inch high-density drive) only on such drives: elsewhere the
// controller may never answer at that rate.
std::span<const uint8_t> RateProbeOrder(bool five_inch_high_density);

// A 5.25-inch high-density drive by the driver's name of its type
// (FDGETDRVTYP): those names begin with a lower-case 'h'.
bool IsFiveInchHighDensity(const char* drive_type_name);

// The gap length between sectors of a track of `count` sectors, as the
// standard formats of that many sectors were written.
uint8_t GapLength(uint8_t count);

enum class RawDirection { kRead, kWrite };

// One READ DATA or WRITE DATA (MFM, 512-byte sectors first..first+count-1)
// of one track side of `unit` at `rate`, with `data` (count x 512 bytes) as
// the transfer area. The last sector asked for is the command's end of
// track, so a sector missing from the track ends it abnormally.
floppy_raw_cmd TrackCommand(RawDirection direction, uint8_t unit, uint8_t head, uint8_t cylinder,
                            uint8_t first, uint8_t count, uint8_t rate, uint8_t* data);

// The BIOS status byte of an FDRAWCMD ioctl that returned `ioctl_result`
// (errno `error_number` when it is -1) and left `command` as it came back:
// 0 only when the controller ran the command, reported seven result bytes
// with a normal termination and moved every byte asked for.
uint8_t RawCommandStatus(int ioctl_result, int error_number, const floppy_raw_cmd& command);

// The BIOS status byte for the result bytes ST0, ST1, ST2 of a command that
// terminated abnormally (from one table; an unknown cause is a controller
// failure, 0x20).
uint8_t StatusForControllerResult(uint8_t st0, uint8_t st1, uint8_t st2);

// The medium parameters (FDSETPRM) under which a transfer of `count`
// sectors at `cylinder` reaches the right sectors. `current` are the
// driver's parameters when it has any: they are kept when they already fit,
// so an autodetected format (with its stepping and rate) stands. Sets
// `changed` when the result differs from `current`.
floppy_struct MediumParameters(uint8_t count, uint8_t cylinder, const floppy_struct* current,
                               bool& changed);

}  // namespace trax
