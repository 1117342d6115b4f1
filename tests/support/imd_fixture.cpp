/*
 * Turns a plain disk image into the bytes of an IMD file, with the oddities a recipe asks for.
 * After the header line, comment and end mark, each track side gets its five-byte header, its
 * sector numbers, the optional cylinder and head maps, and then one record per sector in the order
 * of the numbers.
 */
#include "support/imd_fixture.h"

#include <numeric>

#include "image/imd_format.h"

namespace trax::testing {

std::vector<uint8_t> ImdFor(const std::vector<uint8_t>& disk, const Geometry& g,
                            const ImdRecipe& recipe) {
  std::vector<uint8_t> out(recipe.header.begin(), recipe.header.end());
  out.push_back('\r');
  out.push_back('\n');
  out.insert(out.end(), recipe.comment.begin(), recipe.comment.end());
  out.push_back(kImdHeaderEnd);
  const int spt = g.sectors_per_track;
  const int all_sides = g.total_sectors / spt;
  const int sides = recipe.track_sides < 0 ? all_sides : recipe.track_sides;
  std::vector<uint8_t> order = recipe.order;
  if (order.empty()) {
    order.resize(static_cast<size_t>(spt));
    std::iota(order.begin(), order.end(), uint8_t{0});
  }
  for (int k = 0; k < sides; ++k) {
    // Reversal stays within the sides written: with 4 sides the order is 3, 2, 1, 0.
    const int side = recipe.tracks_reversed ? sides - 1 - k : k;
    const auto cylinder = static_cast<uint8_t>(side / g.heads);
    const auto head = static_cast<uint8_t>(side % g.heads);
    std::vector<uint8_t> numbers;
    for (const uint8_t offset : order) {
      const uint32_t lba = static_cast<uint32_t>(side * spt + offset);
      const auto kind = recipe.kinds.find(lba);
      // A left-out sector gets no number, so the track's sector count, its maps and its records
      // all shrink together.
      if (kind == recipe.kinds.end() || kind->second != kImdNoRecord) {
        numbers.push_back(static_cast<uint8_t>(offset + 1));
      }
    }
    out.push_back(recipe.mode);
    out.push_back(cylinder);
    out.push_back(static_cast<uint8_t>(head | (recipe.cylinder_map ? kImdCylinderMapFlag : 0) |
                                       (recipe.head_map ? kImdHeadMapFlag : 0)));
    out.push_back(static_cast<uint8_t>(numbers.size()));
    out.push_back(kImdSizeCode512);
    out.insert(out.end(), numbers.begin(), numbers.end());
    if (recipe.cylinder_map) out.insert(out.end(), numbers.size(), cylinder);
    if (recipe.head_map) out.insert(out.end(), numbers.size(), head);
    for (const uint8_t number : numbers) {
      // Undoes the numbering from 1: with 18 sectors per track, side 3 and number 5 give 58.
      const uint32_t lba = static_cast<uint32_t>(side * spt + number - 1);
      const auto found = recipe.kinds.find(lba);
      const uint8_t kind = found == recipe.kinds.end() ? 1 : found->second;
      out.push_back(kind);
      // Sectors are taken as 512 bytes whatever the geometry says, and `disk` must reach to the
      // end of each one stored.
      const auto at = disk.begin() + static_cast<std::ptrdiff_t>(lba) * 512;
      // Such a record is its kind byte alone, with no data after it.
      if (kind == kImdUnavailable) continue;
      if (ImdCompressed(kind)) {
        out.push_back(*at);
      } else {
        out.insert(out.end(), at, at + 512);
      }
    }
  }
  return out;
}

}  // namespace trax::testing
