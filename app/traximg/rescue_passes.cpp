/*
 * Moves sectors from the drive into the image in three passes that hand over through the sector
 * states in the image's map. FirstPass reads runs of untried sectors and marks a failing run
 * failed, SectorPass takes those failed sectors one at a time and settles each as read or bad, and
 * RetryPass repeats that for a given list of bad ones. PassOrder picks the track sides and calls
 * back into the pass; a false from the callback ends the pass.
 */
#include "app/traximg/rescue_passes.h"

#include <algorithm>

#include "floppy/bios_track.h"

namespace trax {

namespace {

// Without an interrupt source a pass runs to its end.
bool Stopped(const RescueDrive& drive) {
  return drive.interrupts != nullptr && drive.interrupts->Pending() != Interruption::kNone;
}

// One sector alone with the drive's retries: into the image, or bad.
void ReadAlone(const RescueDrive& drive, const Geometry& geometry, uint32_t sector,
               RescueImage& image, RescueReport& report) {
  // Sector numbers on the disk count from 0, those the BIOS takes from 1: sector 40 at 18 per side
  // lies on track side 2 as sector 40 % 18 + 1 = 5.
  const uint8_t per_side = geometry.sectors_per_track;
  const TrackSidePlace place = geometry.PlaceOf(static_cast<uint16_t>(sector / per_side));
  uint8_t buffer[kSectorBytes];
  // Counted once per sector, however many attempts the read below makes.
  report.CountRetry();
  image.SetPosition(uint64_t{sector} * kSectorBytes);
  if (BiosReadSectors(drive.drives, buffer, drive.drive, place.head, place.cylinder,
                      static_cast<uint8_t>(sector % per_side + 1), 1, per_side,
                      drive.retries) == 0) {
    image.WriteSectors(sector, buffer, 1);
    report.Mark(sector, 1, kCellSectorPass);
  } else {
    image.MarkBad(sector);
    report.Mark(sector, 1, kCellUnreadable);
  }
  image.Checkpoint();
}

}  // namespace

bool FirstPass(const RescueDrive& drive, const Geometry& geometry, const PassOrder& order,
               RescueImage& image, RescueReport& report) {
  const uint8_t per_side = geometry.sectors_per_track;
  std::vector<uint8_t> buffer(geometry.TrackSideBytes());
  // A reference to the live map, not a copy: the marks made below show up in it at once.
  const std::vector<char>& sectors = image.map().sectors;
  image.SetPhase('?', 1);
  return order.ForEach(image, [&](uint16_t side) {
    const TrackSidePlace place = geometry.PlaceOf(side);
    const uint32_t base = uint32_t{side} * per_side;
    for (uint32_t s = 0; s < per_side;) {
      if (sectors[base + s] != kSectorUntried) {
        ++s;
        continue;
      }
      // Extends the run to the next sector that is not untried or to the end of the side. With
      // sectors 0 to 3 untried and 4 read, one transfer takes 4 sectors from BIOS sector 1, and
      // the scan goes on at 4.
      uint32_t end = s + 1;
      while (end < per_side && sectors[base + end] == kSectorUntried) ++end;
      const auto count = static_cast<uint8_t>(end - s);
      image.SetPosition(uint64_t{base + s} * kSectorBytes);
      if (BiosReadSectors(drive.drives, buffer.data(), drive.drive, place.head, place.cylinder,
                          static_cast<uint8_t>(s + 1), count, per_side, 1) == 0) {
        image.WriteSectors(base + s, buffer.data(), count);
        report.Mark(base + s, count, kCellFirstPass);
      } else {
        image.MarkFailed(base + s, count);
      }
      image.Checkpoint();
      // Asked only after the result is in the image and the checkpoint was offered, so a stop
      // loses no finished transfer. It answers false even if that transfer was the last one.
      if (Stopped(drive)) return false;
      s = end;
    }
    report.Progress(side, image);
    return true;
  });
}

bool SectorPass(const RescueDrive& drive, const Geometry& geometry, const PassOrder& order,
                RescueImage& image, RescueReport& report) {
  const uint8_t per_side = geometry.sectors_per_track;
  image.SetPhase('*', 1);
  return order.ForEach(image, [&](uint16_t side) {
    const uint32_t base = uint32_t{side} * per_side;
    bool read_any = false;
    for (uint32_t s = base; s < base + per_side; ++s) {
      // The state is looked up afresh for each sector; sides without failed sectors cost no
      // transfer and print no progress line.
      if (image.map().sectors[s] != kSectorFailed) continue;
      ReadAlone(drive, geometry, s, image, report);
      read_any = true;
      if (Stopped(drive)) return false;
    }
    if (read_any) report.Progress(side, image);
    return true;
  });
}

bool RetryPass(const RescueDrive& drive, const Geometry& geometry, const PassOrder& order,
               const std::vector<uint32_t>& bad, RescueImage& image, RescueReport& report) {
  const uint8_t per_side = geometry.sectors_per_track;
  image.SetPhase('-', 1);
  return order.ForEach(image, [&](uint16_t side) {
    const uint32_t base = uint32_t{side} * per_side;
    bool read_any = false;
    // The list is given from outside because the map alone cannot tell sectors found bad earlier
    // from those SectorPass has just given up. It is searched once per side, so it need not be
    // sorted; within a side the sectors are read in list order.
    for (const uint32_t s : bad) {
      if (s < base || s >= base + per_side) continue;
      ReadAlone(drive, geometry, s, image, report);
      read_any = true;
      if (Stopped(drive)) return false;
    }
    if (read_any) report.Progress(side, image);
    return true;
  });
}

}  // namespace trax
