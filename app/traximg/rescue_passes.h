#pragma once

#include <cstdint>
#include <vector>

#include "app/traximg/rescue_image.h"
#include "app/traximg/rescue_order.h"
#include "app/traximg/rescue_report.h"
#include "geometry/geometry.h"
#include "platform/platform.h"

namespace trax {

// The drive a rescue reads, how hard it tries a sector on its own, and the
// requests to stop it looks for after every transfer (none: never).
struct RescueDrive {
  DriveSet& drives;
  uint8_t drive;
  int retries;
  Interrupts* interrupts = nullptr;
};

// The passes in the order a rescue runs them, each visiting the track sides
// in `order`; what was never tried first,
// so that a resume gets past a bad area before it spends time on it: each
// ends after the transfer under way when a request to stop came, and then
// answers false. A checkpoint is due after every transfer (made at most
// once a second, RescueImage::Checkpoint).
//
// Every run of never-tried sectors of a track side in one transfer, one
// attempt; a run that fails is marked failed (the map's '*').
bool FirstPass(const RescueDrive& drive, const Geometry& geometry, const PassOrder& order,
               RescueImage& image, RescueReport& report);

// Each failed sector alone, up to `retries` attempts with a reset after
// every failed one; one that never reads is marked bad ('-').
bool SectorPass(const RescueDrive& drive, const Geometry& geometry, const PassOrder& order,
                RescueImage& image, RescueReport& report);

// The sectors a run found bad already (`bad`, by number), each alone again
// as in the sector pass.
bool RetryPass(const RescueDrive& drive, const Geometry& geometry, const PassOrder& order,
               const std::vector<uint32_t>& bad, RescueImage& image, RescueReport& report);

}  // namespace trax
