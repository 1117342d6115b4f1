#include "image/unread_sectors.h"

#include "image/unread_marker.h"

namespace trax {

UnreadSectors::UnreadSectors(Source source, std::vector<bool> unread, uint32_t described)
    : source_(source), unread_(std::move(unread)), described_(described) {
  for (uint32_t s = 0; s < unread_.size(); ++s) {
    if (unread_[s]) list_.push_back(s);
  }
}

UnreadSectors UnreadSectors::FromMapStates(const std::vector<char>& states,
                                           uint32_t image_sectors) {
  std::vector<bool> unread(image_sectors, true);
  for (uint32_t s = 0; s < image_sectors && s < states.size(); ++s) unread[s] = states[s] != '+';
  return UnreadSectors(Source::kMap, std::move(unread), static_cast<uint32_t>(states.size()));
}

UnreadSectors UnreadSectors::FromMap(const Mapfile& map, uint32_t image_sectors) {
  return FromMapStates(SectorStates(map, (map.End() + kUnreadMarkerBytes - 1) / kUnreadMarkerBytes),
                       image_sectors);
}

UnreadSectors UnreadSectors::FromMarkers(std::span<const uint8_t> disk, const Geometry& geometry) {
  const auto total = static_cast<uint32_t>(disk.size() / kUnreadMarkerBytes);
  const uint32_t per_track = geometry.sectors_per_track;
  std::vector<bool> unread(total, false);
  for (uint32_t s = 0; per_track > 0 && s < total; ++s) {
    const uint32_t side = s / per_track;
    if (side > 0xFFFF) break;
    const TrackSidePlace place = geometry.PlaceOf(static_cast<uint16_t>(side));
    unread[s] = IsUnreadSectorMarker(disk.data() + size_t{s} * kUnreadMarkerBytes, place.cylinder,
                                     place.head, static_cast<uint8_t>(s % per_track + 1));
  }
  return UnreadSectors(Source::kMarkers, std::move(unread), total);
}

}  // namespace trax
