#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/image_fixture.h"

namespace trax::testing {

// How an IMD of a disk is put together; the defaults give what a plain
// reader writes: every track in order, sectors 1 to n, normal records.
struct ImdRecipe {
  std::string header = "IMD 1.18: 01/02/2025 03:04:05";
  std::string comment;
  uint8_t mode = 3;
  // The numbering order of every track as offsets from sector 1 (empty: in order).
  std::vector<uint8_t> order;
  bool tracks_reversed = false;
  bool cylinder_map = false;
  bool head_map = false;
  // Record kinds of chosen sectors (disk order from 0); kImdNoRecord leaves
  // the sector out of its track. Even kinds store the sector's first byte.
  std::map<uint32_t, uint8_t> kinds;
  int track_sides = -1;  // how many track sides the file holds; -1: all
};

std::vector<uint8_t> ImdFor(const std::vector<uint8_t>& disk, const Geometry& g,
                            const ImdRecipe& recipe = {});

}  // namespace trax::testing
