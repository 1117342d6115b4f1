#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/geometry.h"
#include "image/rescue_map.h"

namespace trax {

// The sectors of an image that hold nothing read from the disk: those a
// rescue's map does not mark read, or, without a map, those that hold
// exactly the unread marker of their own place. Sectors count from 0, 512
// bytes each.
class UnreadSectors {
 public:
  enum class Source : uint8_t { kMap, kMarkers };

  // From a map's state of each sector it reaches ('+' read, anything else
  // not): a sector of the image the map does not reach is unread too.
  static UnreadSectors FromMapStates(const std::vector<char>& states, uint32_t image_sectors);
  // From a map of any of the tools that write the format: a sector counts as
  // read only when '+' blocks cover all of its bytes.
  static UnreadSectors FromMap(const Mapfile& map, uint32_t image_sectors);

  // From the image's own bytes (whole sectors; a part sector at the end is
  // left out), each sector's place that of its number on a disk of
  // `geometry` (its sectors per track and heads; no sectors: none counts).
  static UnreadSectors FromMarkers(std::span<const uint8_t> disk, const Geometry& geometry);

  Source source() const { return source_; }
  // The image's sectors.
  uint32_t total() const { return static_cast<uint32_t>(unread_.size()); }
  // The sectors the source describes: the map's reach, or the image's size.
  uint32_t described() const { return described_; }
  bool Contains(uint32_t sector) const { return sector < unread_.size() && unread_[sector]; }
  uint32_t Count() const { return static_cast<uint32_t>(list_.size()); }
  // In ascending order.
  const std::vector<uint32_t>& List() const { return list_; }

 private:
  UnreadSectors(Source source, std::vector<bool> unread, uint32_t described);

  Source source_;
  std::vector<bool> unread_;
  std::vector<uint32_t> list_;
  uint32_t described_;
};

}  // namespace trax
