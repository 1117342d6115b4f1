#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "floppy/disk_formats.h"
#include "platform/console.h"

namespace trax {

// Exit value of a rescue or verify that met unreadable sectors.
inline constexpr uint16_t kExitSectorsUnreadable = 100;

// The geometry a rescue or verify reads the disk with.
struct ReadGeometry {
  uint16_t track_sides;
  uint16_t heads;   // 1: track side n is cylinder n; else head n mod 2 of cylinder n div 2
  uint8_t sectors;  // per track side, 512 bytes each
  uint32_t TotalSectors() const { return uint32_t{track_sides} * sectors; }
  uint32_t Bytes() const { return TotalSectors() * static_cast<uint32_t>(kSectorBytes); }
};

struct MapLegend {
  char symbol;
  std::string_view meaning;
};

// The map of the whole disk as sector maps of floppy tools draw it: a row
// per head and sector number ("K0 S01"), a column per cylinder under a
// header of cylinder numbers, one symbol per sector (`cells`, by sector
// number on the disk: track side x sectors + sector - 1), then the legend.
void WriteSectorMap(Console& console, const ReadGeometry& geometry, const std::vector<char>& cells,
                    const std::vector<MapLegend>& legend);

// A progress line: on a terminal rewritten in place (carriage return, the
// text, cleared to the line's end, no line end), else a line of its own.
void WriteProgressLine(Console& console, bool terminal, std::string_view text);

// "m:ss" (or "h:mm:ss") of a number of seconds.
std::string Elapsed(uint32_t seconds);

}  // namespace trax
