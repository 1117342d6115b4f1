#include "app/traximg/rescue_passes.h"

#include <numeric>

#include "floppy/bios_track.h"

namespace trax {

std::vector<uint16_t> TrackSideOrder(const Geometry& geometry) {
  std::vector<uint16_t> order(geometry.track_sides);
  std::iota(order.begin(), order.end(), uint16_t{0});
  return order;
}

std::vector<bool> FirstPass(const RescueDrive& drive, const Geometry& geometry, RescueImage& image,
                            RescueReport& report) {
  const uint8_t per_side = geometry.sectors_per_track;
  std::vector<uint8_t> buffer(geometry.TrackSideBytes());
  std::vector<bool> pending(geometry.TotalSectors(), false);
  const std::vector<char>& sectors = image.map().sectors;
  for (const uint16_t side : TrackSideOrder(geometry)) {
    const TrackSidePlace place = geometry.PlaceOf(side);
    const uint32_t base = uint32_t{side} * per_side;
    bool read_any = false;
    for (uint32_t s = 0; s < per_side;) {
      if (sectors[base + s] == kSectorRead) {
        ++s;
        continue;
      }
      uint32_t end = s + 1;
      while (end < per_side && sectors[base + end] != kSectorRead) ++end;
      const auto count = static_cast<uint8_t>(end - s);
      image.SetPosition(uint64_t{base + s} * kSectorBytes);
      if (BiosReadSectors(drive.drives, buffer.data(), drive.drive, place.head, place.cylinder,
                          static_cast<uint8_t>(s + 1), count, per_side, 1) == 0) {
        image.WriteSectors(base + s, buffer.data(), count);
        report.Mark(base + s, count, kCellFirstPass);
      } else {
        for (uint32_t i = s; i < end; ++i) pending[base + i] = true;
      }
      read_any = true;
      s = end;
    }
    if (read_any) image.Checkpoint();
    report.Progress(side, image);
  }
  return pending;
}

void SectorPass(const RescueDrive& drive, const Geometry& geometry,
                const std::vector<bool>& pending, RescueImage& image, RescueReport& report) {
  const uint8_t per_side = geometry.sectors_per_track;
  uint8_t buffer[kSectorBytes];
  image.SetPhase('/', 2);
  for (const uint16_t side : TrackSideOrder(geometry)) {
    const TrackSidePlace place = geometry.PlaceOf(side);
    const uint32_t base = uint32_t{side} * per_side;
    bool read_any = false;
    for (uint32_t s = 0; s < per_side; ++s) {
      if (!pending[base + s]) continue;
      report.CountRetry();
      image.SetPosition(uint64_t{base + s} * kSectorBytes);
      if (BiosReadSectors(drive.drives, buffer, drive.drive, place.head, place.cylinder,
                          static_cast<uint8_t>(s + 1), 1, per_side, drive.retries) == 0) {
        image.WriteSectors(base + s, buffer, 1);
        report.Mark(base + s, 1, kCellSectorPass);
      } else {
        image.MarkBad(base + s);
        report.Mark(base + s, 1, kCellUnreadable);
      }
      image.Checkpoint();
      read_any = true;
    }
    if (read_any) report.Progress(side, image);
  }
}

}  // namespace trax
