#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/traximg/progress.h"
#include "app/traximg/rescue_image.h"
#include "geometry/geometry.h"
#include "platform/console.h"

namespace trax {

// What became of each sector in this run, for the printed map.
inline constexpr char kCellFirstPass = '+';
inline constexpr char kCellSectorPass = '*';
inline constexpr char kCellUnreadable = 'X';
inline constexpr char kCellUntried = '?';

// What a rescue tells on standard output: the heading, a progress line per
// track side, and at the end the sector map and the summary.
class RescueReport {
 public:
  RescueReport(Console& console, const Geometry& geometry, const Stopwatch& stopwatch)
      : console_(console),
        terminal_(console.OutputIsTerminal()),
        geometry_(geometry),
        stopwatch_(stopwatch) {}

  // The heading: drive, image, geometry and the sectors still to read; the
  // sectors the image holds already count as read.
  void Start(const std::string& drive_name, const RescueImage& image);
  void Mark(uint32_t first_sector, uint32_t count, char cell);
  void CountRetry() { ++retried_; }
  void Progress(uint16_t track_side, const RescueImage& image, bool last = false);
  // The last progress line, the sector map and the summary; ends the
  // program, 0 when every sector was read.
  // `damage`, the damaged files in the words of `traximg damage`, comes
  // after the summary.
  [[noreturn]] void Finish(const RescueImage& image, const std::string& damage = "");
  // The same after a request to stop, ending with 255 as an interrupted
  // copy does.
  [[noreturn]] void FinishInterrupted(const RescueImage& image);

 private:
  Console& console_;
  bool terminal_;  // asked once: a progress line per track side
  const Geometry& geometry_;
  const Stopwatch& stopwatch_;
  // The last progress line, the sector map and the summary; the sectors
  // not read.
  uint32_t Summary(const RescueImage& image);

  std::vector<char> cells_;
  uint32_t retried_ = 0;  // sectors taken into the sector pass
};

}  // namespace trax
