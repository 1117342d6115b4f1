#include "drives/floppy_controller_commands.h"

#include <cerrno>
#include <cstdint>
#include <iterator>

#include "drives/errno_to_bios_status.h"
#include "geometry/geometry.h"
#include "platform/bios_status.h"

namespace trax {

namespace {

constexpr uint8_t kProbeOrder[] = {kRate500, kRate250, kRate1000 | kPerpendicular};
constexpr uint8_t kProbeOrderFiveInchHd[] = {kRate500, kRate300, kRate250};

// Controller command bytes: MFM bit with READ DATA and WRITE DATA.
constexpr uint8_t kReadDataMfm = 0x46;
constexpr uint8_t kWriteDataMfm = 0x45;
constexpr uint8_t kSizeCode512 = 2;
constexpr uint8_t kDataLengthUnused = 0xFF;
constexpr uint8_t kResultBytes = 7;

// Gap lengths of the formats with that many sectors per track.
struct GapRow {
  uint8_t max_count;
  uint8_t gap;
};
constexpr GapRow kGaps[] = {
    {9, 0x2A}, {10, 0x25}, {15, 0x1B}, {18, 0x1B}, {21, 0x1C}, {255, 0x1B},
};

// Why a command ended abnormally, in the order a BIOS looks: the first row
// whose bit is set in its result byte gives the status. Write protection
// and a missing address mark come before the sector and data checks, since
// they stop the command before any sector is searched or read.
struct ResultRow {
  uint8_t byte;  // 0 = ST0, 1 = ST1, 2 = ST2
  uint8_t mask;
  uint8_t status;
};
constexpr ResultRow kResultStatus[] = {
    {0, 0x08, kBiosNotReady},             // ST0 NR: drive not ready
    {1, 0x02, kBiosWriteProtected},       // ST1 NW: not writable
    {1, 0x01, kBiosAddressMarkNotFound},  // ST1 MA: no ID address mark (wrong rate, unformatted)
    {2, 0x01, kBiosAddressMarkNotFound},  // ST2 MD: no data address mark
    {1, 0x04, kBiosSectorNotFound},       // ST1 ND: sector not found
    {1, 0x80, kBiosSectorNotFound},       // ST1 EN: past the last sector of the track
    {1, 0x20, kBiosCrcError},             // ST1 DE: CRC error in ID or data
    {2, 0x20, kBiosCrcError},             // ST2 DD: CRC error in the data field
    {1, 0x10, kBiosDmaOverrun},           // ST1 OR: overrun
    {2, 0x10, kBiosSeekFailed},           // ST2 WC: wrong cylinder in the ID
    {2, 0x02, kBiosSeekFailed},           // ST2 BC: bad cylinder
    {0, 0x10, kBiosSeekFailed},           // ST0 EC: equipment check (track 0 not found)
};

// ST0 interrupt codes (bits 7..6).
constexpr uint8_t kSt0CodeMask = 0xC0;
constexpr uint8_t kSt0InvalidCommand = 0x80;
constexpr uint8_t kSt0ReadyChanged = 0xC0;

struct DensityRow {
  uint8_t max_count;
  uint8_t rate;
};
// The data rate of a medium with that many sectors per track, written in
// the driver's rate field (0x40 = perpendicular recording).
constexpr DensityRow kDensities[] = {
    {10, 0x02},   // 250 kbit/s: 720 KB, 800 KB
    {21, 0x00},   // 500 kbit/s: 1.2 MB, 1.44 MB, 1.68 MB
    {255, 0x43},  // 1 Mbit/s, perpendicular: 2.88 MB
};
constexpr uint8_t kSpec1 = 0xCF;      // step rate and head unload time of 3.5-inch drives
constexpr uint8_t kFormatGap = 0x6C;  // only used for formatting
constexpr unsigned kStandardCylinders = 80;

}  // namespace

std::span<const uint8_t> RateProbeOrder(bool five_inch_high_density) {
  if (five_inch_high_density) return kProbeOrderFiveInchHd;
  return kProbeOrder;
}

bool IsFiveInchHighDensity(const char* drive_type_name) {
  return drive_type_name != nullptr && drive_type_name[0] == 'h';
}

uint8_t GapLength(uint8_t count) {
  // The last row takes every count that is left, so the search ends in the table.
  static_assert(kGaps[std::size(kGaps) - 1].max_count == UINT8_MAX);
  const GapRow* row = kGaps;
  while (count > row->max_count) ++row;
  return row->gap;
}

floppy_raw_cmd TrackCommand(RawDirection direction, uint8_t unit, uint8_t head, uint8_t cylinder,
                            uint8_t first, uint8_t count, uint8_t rate, uint8_t* data) {
  const auto last = static_cast<uint8_t>(first + count - 1);
  floppy_raw_cmd command{};
  const bool reading = direction == RawDirection::kRead;
  command.flags = static_cast<unsigned>((reading ? FD_RAW_READ : FD_RAW_WRITE) | FD_RAW_INTR |
                                        FD_RAW_NEED_SEEK | FD_RAW_NEED_DISK);
  command.data = data;
  command.length = static_cast<long>(count) * kSectorBytes;
  command.rate = rate;
  command.track = cylinder;
  const uint8_t bytes[] = {
      reading ? kReadDataMfm : kWriteDataMfm,
      static_cast<uint8_t>((head << 2) | (unit & 3)),
      cylinder,
      head,
      first,
      kSizeCode512,
      last,
      GapLength(last),
      kDataLengthUnused,
  };
  command.cmd_count = sizeof bytes;
  for (unsigned i = 0; i < sizeof bytes; ++i) command.cmd[i] = bytes[i];
  return command;
}

uint8_t StatusForControllerResult(uint8_t st0, uint8_t st1, uint8_t st2) {
  const uint8_t code = st0 & kSt0CodeMask;
  if (code == kSt0InvalidCommand) return kBiosBadCommand;
  if (code == kSt0ReadyChanged) return kBiosNotReady;
  const uint8_t result[] = {st0, st1, st2};
  for (const ResultRow& row : kResultStatus) {
    if ((result[row.byte] & row.mask) != 0) return row.status;
  }
  return kBiosControllerFailure;
}

uint8_t RawCommandStatus(int ioctl_result, int error_number, const floppy_raw_cmd& command) {
  if (ioctl_result != 0) {
    // With FD_RAW_NEED_DISK the driver answers an empty drive with EIO, and
    // a controller that timed out the same way: to a BIOS both are a drive
    // that does not answer.
    if (error_number == EIO) return kBiosNotReady;
    return BiosStatusForErrno(error_number);
  }
  if ((command.flags & FD_RAW_HARDFAILURE) != 0) return kBiosNotReady;
  if (command.reply_count != kResultBytes) return kBiosControllerFailure;
  const uint8_t st0 = command.reply[0];
  if ((st0 & kSt0CodeMask) != 0 || (command.flags & FD_RAW_FAILURE) != 0) {
    const uint8_t status = StatusForControllerResult(st0, command.reply[1], command.reply[2]);
    return status != kBiosOk ? status : kBiosControllerFailure;
  }
  // A command for more sectors than the track has can end "normally" at the
  // end of the track, leaving the rest untransferred: the missing sectors
  // were not found.
  if (command.length != 0) return kBiosSectorNotFound;
  return kBiosOk;
}

floppy_struct MediumParameters(uint8_t count, uint8_t cylinder, const floppy_struct* current,
                               bool& changed) {
  const unsigned needed_cylinders = unsigned{cylinder} + 1;
  if (current != nullptr && current->sect == count && current->track >= needed_cylinders) {
    changed = false;
    return *current;
  }
  floppy_struct params{};
  if (current != nullptr && current->sect >= count) {
    // Fewer sectors or more cylinders of the same medium: its rate, gaps and
    // stepping stay as the driver knows them.
    params = *current;
    params.name = nullptr;
  } else {
    params.gap = GapLength(count);
    for (const DensityRow& row : kDensities) {
      if (count <= row.max_count) {
        params.rate = row.rate;
        break;
      }
    }
    params.spec1 = kSpec1;
    params.fmt_gap = kFormatGap;
    params.stretch = 0;
    params.head = 2;
  }
  params.sect = count;
  unsigned cylinders =
      current != nullptr && current->track > 0 ? current->track : kStandardCylinders;
  if (cylinders < kStandardCylinders) cylinders = kStandardCylinders;
  if (cylinders < needed_cylinders) cylinders = needed_cylinders;
  params.track = cylinders;
  params.size = params.sect * params.head * params.track;
  changed = true;
  return params;
}

}  // namespace trax
