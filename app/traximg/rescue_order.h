#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/traximg/rescue_image.h"
#include "geometry/geometry.h"
#include "image/fat12.h"

namespace trax {

// The order in which a pass visits the track sides. Only the order of the
// reads changes with it, never what ends up in the image or the map.
class PassOrder {
 public:
  // 0 to the last.
  explicit PassOrder(const Geometry& geometry) : geometry_(geometry) {}
  // What the file system needs first, each group in cylinder order: the
  // track sides holding the boot sector, every FAT copy and the root
  // directory; then those holding clusters in use (directories among them),
  // by the FAT as the image holds it once the first group is read (a
  // cluster whose entry no copy gives counts as in use); then the rest.
  PassOrder(const Geometry& geometry, const Fat12Layout& layout)
      : geometry_(geometry), layout_(layout) {}

  // Calls `visit` with every track side once, in this order; stops, and is
  // false, when `visit` is.
  bool ForEach(RescueImage& image, const std::function<bool(uint16_t side)>& visit) const;

  bool FollowsFileSystem() const { return layout_.has_value(); }

 private:
  // The track sides of clusters in use, by the image as it is now.
  std::vector<bool> SidesInUse(RescueImage& image) const;

  Geometry geometry_;
  std::optional<Fat12Layout> layout_;
};

// The file system of a boot sector, when it describes FAT12 in a way the
// order can follow.
std::optional<Fat12Layout> LayoutForOrder(const uint8_t* boot_sector);

}  // namespace trax
