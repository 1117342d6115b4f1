#pragma once

#include <cstdint>
#include <string_view>

namespace trax {

// The status bytes of the BIOS floppy services, as every drive device
// answers them. Callers of the track operations only test zero versus
// nonzero, but devices keep the real byte so a failure can be told apart.
inline constexpr uint8_t kBiosOk = 0x00;
inline constexpr uint8_t kBiosBadCommand = 0x01;
inline constexpr uint8_t kBiosAddressMarkNotFound = 0x02;
inline constexpr uint8_t kBiosWriteProtected = 0x03;
inline constexpr uint8_t kBiosSectorNotFound = 0x04;
inline constexpr uint8_t kBiosDiskChanged = 0x06;
inline constexpr uint8_t kBiosDmaOverrun = 0x08;
inline constexpr uint8_t kBiosDmaBoundary = 0x09;
inline constexpr uint8_t kBiosMediaTypeNotFound = 0x0C;
inline constexpr uint8_t kBiosCrcError = 0x10;
inline constexpr uint8_t kBiosControllerFailure = 0x20;
inline constexpr uint8_t kBiosSeekFailed = 0x40;
inline constexpr uint8_t kBiosNotReady = 0x80;  // the drive did not answer in time

struct BiosStatusRow {
  uint8_t value;
  std::string_view name;
};

// One row per status byte above; a value missing here has no name.
inline constexpr BiosStatusRow kBiosStatusTable[] = {
    {kBiosOk, "success"},
    {kBiosBadCommand, "bad command"},
    {kBiosAddressMarkNotFound, "address mark not found"},
    {kBiosWriteProtected, "write protected"},
    {kBiosSectorNotFound, "sector not found"},
    {kBiosDiskChanged, "disk changed"},
    {kBiosDmaOverrun, "DMA overrun"},
    {kBiosDmaBoundary, "DMA boundary crossed"},
    {kBiosMediaTypeNotFound, "media type not found"},
    {kBiosCrcError, "CRC error"},
    {kBiosControllerFailure, "controller failure"},
    {kBiosSeekFailed, "seek failed"},
    {kBiosNotReady, "not ready"},
};

// The name of a status byte, "unknown status" for one not in the table.
constexpr std::string_view BiosStatusName(uint16_t status) {
  for (const BiosStatusRow& row : kBiosStatusTable) {
    if (row.value == status) return row.name;
  }
  return "unknown status";
}

}  // namespace trax
