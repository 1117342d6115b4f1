/*
 * Works out which track sides a pass reads first. LayoutForOrder turns a boot sector into a FAT12
 * layout, or nothing. PassOrder::ForEach goes straight through without a layout; with one it
 * visits the file system structures, then asks SidesInUse which sides hold clusters in use, visits
 * those and ends with the others. The callback does the reading, so the FAT that SidesInUse
 * consults is what the first group has just put into the image.
 */
#include "app/traximg/rescue_order.h"

#include "image/bpb.h"
#include "image/bpb_check.h"

namespace trax {

std::optional<Fat12Layout> LayoutForOrder(const uint8_t* boot_sector) {
  const Bpb bpb = ReadBpb(boot_sector);
  if (bpb.bytes_per_sector != kSectorBytes || !BpbPassesTests(bpb)) return std::nullopt;
  return Fat12LayoutOf(bpb);
}

std::vector<bool> PassOrder::SidesInUse(RescueImage& image) const {
  const Fat12Layout& l = *layout_;
  const uint32_t per_side = geometry_.sectors_per_track;
  std::vector<bool> in_use(geometry_.track_sides, false);
  const uint32_t fat_end = std::min(l.RootStart(), geometry_.TotalSectors());
  std::vector<uint8_t> area(size_t{fat_end} * kSectorBytes);
  // If the image cannot give this area no side is marked, and ForEach then visits the remaining
  // sides in plain ascending order.
  if (!image.ReadSectors(0, fat_end, area.data())) return in_use;
  const std::vector<char>& states = image.map().sectors;
  // A FAT sector not marked read is passed as null, so the bytes the image holds in its place are
  // not taken for FAT entries.
  const MergedFat fat = MergeFatCopies(l, [&](uint32_t s) -> const uint8_t* {
    return s < fat_end && states[s] == kSectorRead ? area.data() + size_t{s} * kSectorBytes
                                                   : nullptr;
  });
  for (uint32_t c = kFat12FirstCluster; l.IsCluster(c); ++c) {
    const std::optional<uint16_t> entry = fat.Entry(c);
    if (entry && (*entry == kFat12Free || *entry == kFat12Bad)) continue;
    for (uint32_t s = l.ClusterStart(c); s < l.ClusterStart(c) + l.sectors_per_cluster; ++s) {
      // A cluster can straddle two track sides, and both are marked; the bound drops clusters the
      // FAT has beyond the end of the disk.
      if (s / per_side < in_use.size()) in_use[s / per_side] = true;
    }
  }
  return in_use;
}

bool PassOrder::ForEach(RescueImage& image, const std::function<bool(uint16_t side)>& visit) const {
  const uint16_t sides = geometry_.track_sides;
  if (!layout_) {
    for (uint16_t side = 0; side < sides; ++side) {
      if (!visit(side)) return false;
    }
    return true;
  }
  // The boot sector, the FAT copies and the root directory end where the
  // clusters begin.
  const uint32_t structures = layout_->DataStart();
  // Rounded up, so a side shared by structures and clusters belongs to the first group: 33 sectors
  // at 18 per side give (33 + 17) / 18 = 2 sides.
  const auto first_group = static_cast<uint16_t>(std::min<uint32_t>(
      sides, (structures + geometry_.sectors_per_track - 1) / geometry_.sectors_per_track));
  for (uint16_t side = 0; side < first_group; ++side) {
    if (!visit(side)) return false;
  }
  // This must follow the loop above, whose visits may have read the FAT.
  const std::vector<bool> in_use = SidesInUse(image);
  for (const bool wanted : {true, false}) {
    for (uint16_t side = first_group; side < sides; ++side) {
      if (in_use[side] == wanted && !visit(side)) return false;
    }
  }
  return true;
}

}  // namespace trax
