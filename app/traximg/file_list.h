#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trax {

// Every file and folder of a disk's FAT12 file system but the volume label,
// as a catalogue lists them.
struct ListedFile {
  std::string path;        // "/" and the names joined by "/", long names where there are
  uint32_t size = 0;       // as the entry records it; 0 for a folder
  std::string modified;    // "YYYY-MM-DDTHH:MM:SS" as recorded, no zone
  std::string attributes;  // the letters of R, H, S, D, A that are set
};

// The image's bytes from sector 0, and for each sector whether it was read
// (a sector not read holds no entries worth believing: it is skipped).
// Nothing when the boot sector gives no FAT12 file system.
std::optional<std::vector<ListedFile>> ListFiles(std::span<const uint8_t> image,
                                                 const std::vector<bool>& read);

}  // namespace trax
