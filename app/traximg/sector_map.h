#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "geometry/geometry.h"
#include "platform/console.h"

namespace trax {

struct MapLegend {
  char symbol;
  std::string_view meaning;
};

// The map of the whole disk as sector maps of floppy tools draw it: a row
// per head and sector number ("K0 S01"), a column per cylinder under a
// header of cylinder numbers, one symbol per sector (`cells`, by sector
// number on the disk: track side x sectors + sector - 1), then the legend.
void WriteSectorMap(Console& console, const Geometry& geometry, const std::vector<char>& cells,
                    const std::vector<MapLegend>& legend);

}  // namespace trax
