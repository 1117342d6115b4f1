#pragma once

#include <cstdint>
#include <vector>

#include "app/traximg/rescue_image.h"
#include "app/traximg/rescue_report.h"
#include "geometry/geometry.h"
#include "platform/platform.h"

namespace trax {

// The drive a rescue reads and how hard it tries a sector on its own.
struct RescueDrive {
  DriveSet& drives;
  uint8_t drive;
  int retries;
};

// The order in which both passes visit the track sides: 0 to the last.
std::vector<uint16_t> TrackSideOrder(const Geometry& geometry);

// Every track side once: each run of sectors not yet read in one transfer,
// one attempt, so all that reads at once is safe before any time goes into
// retries. A checkpoint after each track side that read anything. Gives the
// sectors that failed, for the sector pass.
std::vector<bool> FirstPass(const RescueDrive& drive, const Geometry& geometry, RescueImage& image,
                            RescueReport& report);

// Each sector the first pass left, up to `retries` attempts with a reset
// after every failed one; one that never reads is marked bad. A checkpoint
// after each sector: retries of a bad one take seconds, and what was read
// until then stays safe.
void SectorPass(const RescueDrive& drive, const Geometry& geometry,
                const std::vector<bool>& pending, RescueImage& image, RescueReport& report);

}  // namespace trax
